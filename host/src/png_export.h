#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dispatcher.h"
#include "outcome.h"

// Saving a rendered canvas image where the user chooses. The request is a raw
// body: a one-line JSON header, a line feed, then the PNG file.
namespace png_export {

inline constexpr size_t HEADER_SCAN_BYTES = 1024;  // the line feed must lie within these
inline constexpr size_t MAX_PNG_BYTES = 75'497'472;  // 72 MiB
inline constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

struct PngExportHeader {
  std::string filename;  // suggested in the save dialog
  bool chinese = false;  // "language" was exactly "zh-CN"
};

struct ExportBody {
  PngExportHeader header;
  std::string_view png;  // points into the body
};

// Nothing when the body is not well formed.
std::optional<ExportBody> parse_body(std::string_view body);

// Writes the image to the path the dialog answered: ".png" appended to a name
// without extension, any other extension refused, never replacing a file the
// user did not confirm.
Failure save_to(std::string path, std::string_view png, bool chinese);

dispatcher::Reply save_canvas_png(const dispatcher::Call& call);

}  // namespace png_export
