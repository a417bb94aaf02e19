/*
 * Turns a request body into a PNG file at a path picked in a save dialog. save_canvas_png has
 * parse_body check the whole body before the dialog opens, so a malformed request fails without
 * asking the user anything. The image stays a view into that body until save_to has written it, so
 * the body must outlive the write. The answer is true once saved, false when no path was chosen,
 * and otherwise an error text.
 */
#include "png_export.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "dialogs.h"
#include "file_io.h"
#include "json_text.h"
#include "media.h"
#include "os_error.h"

namespace png_export {
namespace {

using dispatcher::Call;
using dispatcher::Reply;

const std::string INVALID = "Invalid PNG export data.";

bool is_png_extension(std::string_view ext) {
  if (ext.size() != 3) return false;
  std::string lower(ext);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "png";
}

// The final component, ignoring trailing slashes; "", "." and ".." name no file.
bool names_a_file(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  return !name.empty() && name != "." && name != "..";
}

// staged_write words its failures for project files, a prefix ending in a
// full-width colon before the system's reason; this command answers the reason.
std::string system_reason(const std::string& error) {
  static constexpr std::string_view COLON = "：";
  size_t at = error.find(COLON);
  // The size counts bytes, three for this colon in UTF-8, so "X：disk full" gives "disk full".
  return at == std::string::npos ? INVALID : error.substr(at + COLON.size());
}

}  // namespace

std::optional<ExportBody> parse_body(std::string_view body) {
  // Only indexes 0 to 1023 are searched, so a header has at most 1023 bytes and a large image is
  // not scanned.
  size_t newline = body.substr(0, HEADER_SCAN_BYTES).find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  std::string_view header_text = body.substr(0, newline);
  auto parsed = json_text::parse(header_text, json_text::LoneSurrogates::Refuse);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& header = *parsed;
  auto filename = header.find("filename");
  // The name is handed to the save dialog, which would stop at a NUL.
  if (filename == header.end() || !filename->is_string() ||
      filename->get_ref<const std::string&>().find('\0') != std::string::npos)
    return std::nullopt;

  std::string_view png = body.substr(newline + 1);
  if (png.size() < PNG_SIGNATURE.size() || png.size() > MAX_PNG_BYTES) return std::nullopt;
  if (!png.starts_with(PNG_SIGNATURE)) return std::nullopt;

  auto language = header.find("language");
  // A missing or non-string language means English, not a refusal.
  bool chinese = language != header.end() && language->is_string() && *language == "zh-CN";
  return ExportBody{{filename->get<std::string>(), chinese}, png};
}

Failure save_to(std::string path, std::string_view png, bool chinese) {
  if (!names_a_file(path)) return INVALID;
  auto ext = media::file_extension(path);
  // Only a name the dialog showed may be replaced; it asked before answering.
  struct stat st;
  // Decided before ".png" is appended: "art" becomes "art.png" with replace still false, so it
  // goes through create even if "art.png" exists.
  bool replace = ext && stat(path.c_str(), &st) == 0;
  if (!ext) path += ".png";
  else if (!is_png_extension(*ext)) return chinese ? "请使用 .png 文件扩展名。" : "Use a .png file extension.";

  auto staged = file_io::staged_write(path, png);
  if (!staged.ok()) return system_reason(staged.error());
  if (int err = replace ? staged.value().replace(path) : staged.value().create(path)) return os_error::text(err);
  return std::nullopt;
}

Reply save_canvas_png(const Call& call) {
  auto body = parse_body(call.body);
  if (!body) return Reply::fail(INVALID);
  const PngExportHeader& header = body->header;
  auto chosen = call.injected.dialogs->pick_save(header.chinese ? "导出 PNG" : "Export PNG", {"PNG", {"png"}},
                                                  header.filename);
  if (!chosen) return Reply::json(false);
  if (auto e = save_to(*chosen, body->png, header.chinese)) return Reply::fail(*e);
  return Reply::json(true);
}

}  // namespace png_export
