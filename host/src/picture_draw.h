#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dispatcher.h"
#include "outcome.h"
#include "picture_limits.h"

// Pictures of image cards decoded and drawn by a separate program the editor
// can end, within a time and a memory limit; the page gets only a bitmap of
// bounded size. The request is a raw body: a one-line JSON header, a line
// feed, then the picture's bytes (none when the header names a web address).
namespace picture_draw {

inline constexpr size_t HEADER_SCAN_BYTES = 1024;  // the line feed must lie within these
inline constexpr std::string_view INVALID = "Invalid picture request.";
inline constexpr std::string_view UNABLE = "无法显示图片";

// Why a picture was not drawn, for tests and logs; the page is told UNABLE.
inline constexpr std::string_view NOT_STARTED = "the drawing program could not be started";
inline constexpr std::string_view TIMED_OUT = "the drawing took longer than its time limit";
inline constexpr std::string_view TOO_MUCH_OUTPUT = "the drawing program wrote more than a bitmap can take";
inline constexpr std::string_view FAILED = "the drawing program failed";
inline constexpr std::string_view BAD_OUTPUT = "the drawing program wrote something other than a drawn picture";

struct Box {
  double width = 0;
  double height = 0;
};

struct Request {
  Box box;
  double scale = 1;
  std::optional<std::string> url;  // fetched first when present
  std::string_view bytes;          // points into the body
};

// Nothing when the body is not well formed.
std::optional<Request> parse_request(std::string_view body);

// The drawing program installed beside the running executable.
std::string installed_program();

// The most the drawing program may write: a header line and an uncompressed
// PNG of the largest bitmap.
size_t output_limit(const picture_limits::Limits& limits);

// The drawing program's output for `bytes`: the line {"width":W,"height":H}
// (the picture's own size in CSS pixels), a line feed and a PNG. Runs
// `program` with the limits, at most a few at a time; one of the reasons
// above when it fails.
Outcome<std::string> draw(std::string_view bytes, Box box, double scale, const picture_limits::Limits& limits,
                          const std::string& program);

// The command: the drawing program's output as raw bytes, or UNABLE.
dispatcher::Reply draw_picture(const dispatcher::Call& call);

}  // namespace picture_draw
