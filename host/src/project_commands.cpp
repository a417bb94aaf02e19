#include "project_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "dialogs.h"
#include "media.h"
#include "os_error.h"
#include "file_io.h"
#include "project.h"
#include "utf8.h"

namespace project_commands {
namespace {

using dispatcher::Call;
using dispatcher::Reply;
using json = nlohmann::json;

const std::string LOCATE = "无法定位项目文件：";
const std::string SAVE_COPY = "无法另存为项目：";
// Paths travel to the front end as text; one that is not UTF-8 could not come
// back unchanged, so it is refused rather than answered mangled.
const std::string NOT_UTF8 = "path is not valid UTF-8";

bool chinese(const Call& call) { return call.has("language") && call.text("language") == "zh-CN"; }

Dialogs::Filter project_filter(const Call& call, std::vector<std::string> extensions) {
  return {chinese(call) ? "Kelvaris 项目" : "Kelvaris projects", std::move(extensions)};
}

// Absolute with every link resolved; the errno-style reason on failure.
Outcome<std::string> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return Outcome<std::string>::failure(os_error::text(errno));
  return std::string(resolved.get());
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Reply reply(Outcome<json> outcome) {
  return outcome.ok() ? Reply::json(std::move(outcome.value())) : Reply::fail(outcome.error());
}

// Saves over a file that is there, or creates one that is not; answers the
// canonical path of what was written.
Outcome<std::string> write_chosen(const std::string& path, const std::string& contents) {
  using Result = Outcome<std::string>;
  if (exists(path)) {
    auto real = canonical(path);
    if (!real.ok()) return Result::failure(LOCATE + real.error());
    if (!utf8::valid(real.value())) return Result::failure(SAVE_COPY + NOT_UTF8);
    if (auto e = project::write_existing(real.value(), contents)) return Result::failure(*e);
    return real;
  }
  // The new file's canonical path is its folder's plus its UTF-8 name: check the
  // folder before writing. A folder that does not resolve fails the write itself.
  auto folder = canonical(folder_of(path));
  if (folder.ok() && !utf8::valid(folder.value())) return Result::failure(SAVE_COPY + NOT_UTF8);
  if (auto e = file_io::write_new(path, contents)) return Result::failure(*e);
  auto real = canonical(path);  // the file stays written even when this fails
  if (!real.ok()) return Result::failure(LOCATE + real.error());
  return utf8::make_valid(real.value());
}

}  // namespace

Outcome<json> read_opened_project(const std::string& path) {
  using Result = Outcome<json>;
  auto real = canonical(path);
  if (!real.ok()) return Result::failure(LOCATE + real.error());
  if (!utf8::valid(real.value())) return Result::failure(LOCATE + NOT_UTF8);
  auto text = project::read(real.value());
  if (!text.ok()) return Result::failure(text.error());
  return json{{"path", real.value()}, {"contents", std::move(text.value())}};
}

Reply open_project(const Call& call) {
  auto chosen = call.injected.dialogs->pick_open(chinese(call) ? "打开项目" : "Open project",
                                                  project_filter(call, {"kelvaris", "json"}));
  if (!chosen) return Reply::json(nullptr);
  return reply(read_opened_project(*chosen));
}

Reply open_recent_project(const Call& call) {
  std::string path = call.text("path");
  if (!path.starts_with('/')) return Reply::fail("项目路径必须为绝对路径。");
  return reply(read_opened_project(path));
}

Reply save_project(const Call& call) {
  if (auto e = project::write_existing(call.text("path"), call.text("contents"))) return Reply::fail(*e);
  return Reply::json(nullptr);
}

Reply save_project_as(const Call& call) {
  const std::string& contents = call.text("contents");
  if (auto e = project::validate(contents)) return Reply::fail(*e);
  auto chosen = call.injected.dialogs->pick_save(chinese(call) ? "另存为本地项目" : "Save as local project",
                                                  project_filter(call, {"kelvaris"}), call.text("filename"));
  if (!chosen) return Reply::json(nullptr);
  std::string path = *chosen;
  if (!utf8::valid(path)) return Reply::fail(SAVE_COPY + NOT_UTF8);
  if (!media::file_extension(path)) {
    path += ".kelvaris";
    // The dialog asked about the name as typed, not about this one.
    if (exists(path)) return Reply::fail("同名项目已存在，请在保存对话框中明确选择该文件。");
  }
  auto written = write_chosen(path, contents);
  if (!written.ok()) return Reply::fail(written.error());
  return Reply::json(written.value());
}

}  // namespace project_commands
