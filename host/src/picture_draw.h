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
// address or calls drawings off).
namespace picture_draw {

inline constexpr size_t HEADER_SCAN_BYTES = 1024;        // a drawing's line feed lies within these
inline constexpr size_t CANCEL_SCAN_BYTES = 64 * 1024;   // a cancellation's, naming many drawings
inline constexpr size_t MAX_ID_BYTES = 64;
inline constexpr int MAX_PRIORITY = 9;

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
  std::optional<std::string> url;  // fetched first when present
  std::string_view bytes;          // points into the body
};

// Nothing when the body is not well formed.
std::optional<Request> parse_request(std::string_view body);

// The drawing program installed beside the running executable.
std::string installed_program();

// What the page is told of a drawing's outcome (a reason of picture_queue's).
dispatcher::Reply reply_for(const Outcome<std::string>& drawn, Budget budget);

// The command: the drawing program's output as raw bytes, or one of the texts
// above; a cancellation answers null.
void draw_picture(const dispatcher::Call& call, dispatcher::Responder respond);

// Ends every drawing as the editor goes: nothing is answered after it.
void shutdown();

}  // namespace picture_draw
