#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher.h"
#include "picture_queue.h"

// Pictures of image cards decoded and drawn by a separate program the editor
// can end, within a processor time and a memory limit; the page gets only a
// bitmap of bounded size. The request is a raw body: a one-line JSON header,
// a line feed, then the picture's bytes (none when the header names a web
// address or a local file, or calls drawings off).
//
// A local file is named by `path` (and `projectPath` for a relative one) and
// read by the editor, never by the page. A header with `"read": true` asks for
// no drawing: it answers the line {"kind":"bytes"} and the file's bytes when
// they are a bitmap by their signature of at most limits.direct_bytes (the
// page may decode those itself), else the line {"kind":"draw"} alone.
namespace picture_draw {

// What the page is told when a drawing is not drawn.
inline constexpr std::string_view INVALID = "Invalid picture request.";
inline constexpr std::string_view UNABLE = "无法显示图片";
inline constexpr std::string_view OVER_BUDGET = "picture:over-budget";  // a first try; a full one may draw it
inline constexpr std::string_view BACKSTOP = "picture:backstop";        // the machine kept it waiting; try later
inline constexpr std::string_view CANCELLED = "picture:cancelled";

using Box = picture_queue::Box;
using Budget = picture_queue::Budget;

struct Request {
  std::optional<std::vector<std::string>> cancel;  // the ids of drawings to call off
  std::string id;
  Box box;
  double scale = 1;
  Budget budget = Budget::Full;
  int priority = 0;
  std::optional<std::string> url;   // fetched first when present
  std::optional<std::string> path;  // a checked local file, read first when present
  bool read_only = false;           // only read, not drawn
  std::optional<std::string> refusal;  // why the local file named cannot be read, told as its read tells it
  std::string_view bytes;           // points into the body
};

// Nothing when the body is not well formed.
std::optional<Request> parse_request(std::string_view body);

// The drawing program installed beside the running executable.
std::string installed_program();

// What the page is told of a drawing's outcome (a reason of picture_queue's).
dispatcher::Reply reply_for(const Outcome<std::string>& drawn, Budget budget);

// What the page is told of a read-only request's outcome.
dispatcher::Reply reply_for_read(const Outcome<std::string>& read);

// The command: the drawing program's output as raw bytes, or one of the texts
// above; a cancellation answers null.
void draw_picture(const dispatcher::Call& call, dispatcher::Responder respond);

// Ends every drawing as the editor goes: nothing is answered after it.
void shutdown();

}  // namespace picture_draw
