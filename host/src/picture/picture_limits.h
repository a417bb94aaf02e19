#pragma once
#include <algorithm>
#include <cstddef>

// The limits of drawing a picture outside the editor, shared by the editor
// and the drawing program; the build takes the values from the shared table.
namespace picture_limits {

struct Limits {
  int time_ms = KELVARIS_DRAW_TIME_MS;                    // processor time of a full drawing
  int first_try_ms = KELVARIS_DRAW_FIRST_TRY_MS;          // processor time of a first try
  // Processor time the drawing program's libraries and engine may take to
  // start, the same for every picture and counted apart from its budget.
  int start_ms = KELVARIS_DRAW_START_MS;
  int backstop_ms = KELVARIS_DRAW_BACKSTOP_MS;            // wall clock of any drawing
  // How often a drawing's processes are summed against its limits while a
  // picture's work runs, and while none does (only the engine's start or
  // idling, held to the start's allowance).
  int usage_poll_ms = KELVARIS_DRAW_USAGE_POLL_MS;
  int idle_usage_poll_ms = KELVARIS_DRAW_IDLE_USAGE_POLL_MS;
  int running = KELVARIS_DRAW_RUNNING;                    // drawings at once, at most the cores
  size_t memory_bytes = KELVARIS_DRAW_MEMORY_BYTES;       // of one drawing process
  size_t memory_total_bytes = KELVARIS_DRAW_MEMORY_TOTAL_BYTES;  // of the drawings running at once
  // Copies of its picture's bytes a drawing's processes hold beside their own
  // memory while it runs (on their way into the engine, and read there),
  // counted in memory_total_bytes: a drawing of a large file takes the room
  // of more.
  size_t picture_copies = KELVARIS_DRAW_PICTURE_COPIES;
  int max_side = KELVARIS_DRAW_MAX_SIDE;                  // of the bitmap drawn
  size_t max_pixels = KELVARIS_DRAW_MAX_PIXELS;           // of the bitmap drawn
  size_t web_bytes = KELVARIS_WEB_PICTURE_BYTES;          // of a picture fetched from the web
  int web_time_ms = KELVARIS_WEB_PICTURE_TIME_MS;         // wall clock of that fetch
  int web_redirects = KELVARIS_WEB_PICTURE_REDIRECTS;     // followed by that fetch
  // Local pictures whose bytes the editor reads at once, or holds read for
  // drawings still waiting for their turn; web pictures the same, apart.
  size_t in_hand = KELVARIS_PICTURES_IN_HAND;
  // The largest local file whose bytes the page is given to decode itself when
  // it is a bitmap; anything larger is drawn. Four bytes a pixel of the largest
  // bitmap the page decodes, as an uncompressed one takes.
  size_t direct_bytes = KELVARIS_DIRECT_BITMAP_BYTES;
  // A drawing server (SVGs, one after another in one engine) retires after
  // this many pictures, or once its processor time since start or its memory
  // between pictures passes these; it is ended after this long idle.
  int server_pictures = KELVARIS_DRAW_SERVER_PICTURES;
  int server_cpu_ms = KELVARIS_DRAW_SERVER_CPU_MS;
  int server_memory_percent = KELVARIS_DRAW_SERVER_MEMORY_PERCENT;  // of memory_bytes
  int server_idle_ms = KELVARIS_DRAW_SERVER_IDLE_MS;
};

// What a request may ask for: a box side in CSS pixels, pixels per CSS pixel,
// a priority (0 first) and an id's length.
inline constexpr double MAX_BOX_SIDE = KELVARIS_DRAW_MAX_BOX_SIDE;
inline constexpr double MAX_SCALE = KELVARIS_DRAW_MAX_SCALE;
inline constexpr int MAX_PRIORITY = KELVARIS_DRAW_MAX_PRIORITY;
inline constexpr size_t MAX_ID_BYTES = KELVARIS_DRAW_ID_BYTES;
// A drawing's header line lies within these: room for a file's path and its
// project's. A cancellation's, naming many drawings, within the second.
inline constexpr size_t HEADER_SCAN_BYTES = KELVARIS_DRAW_HEADER_BYTES;
inline constexpr size_t CANCEL_SCAN_BYTES = KELVARIS_DRAW_CANCEL_BYTES;
static_assert(CANCEL_SCAN_BYTES >= HEADER_SCAN_BYTES, "a request's line is found within the larger scan");
// The header line of what the drawing program writes, and of what the page
// is answered, lies within these.
inline constexpr size_t REPLY_HEADER_BYTES = KELVARIS_DRAW_REPLY_HEADER_BYTES;
// The largest local picture file read, for a drawing or for the page, and
// the most picture bytes the page may send to be drawn; a larger file is
// refused unread.
inline constexpr size_t MAX_FILE_BYTES = KELVARIS_LOCAL_PICTURE_BYTES;
// The most picture bytes the drawing program reads: the most it is handed.
inline constexpr size_t MAX_INPUT_BYTES = std::max<size_t>(MAX_FILE_BYTES, KELVARIS_WEB_PICTURE_BYTES);
// The longest line a drawing server reads, or answers: a request, a reply.
inline constexpr size_t MAX_REQUEST_LINE = KELVARIS_DRAW_SERVER_LINE_BYTES;
// Drawings the editor holds waiting (for their turn or their picture's
// fetch); past these a drawing is refused.
inline constexpr size_t MAX_WAITING = KELVARIS_DRAW_WAITING;
// Wall clock a drawing server has to end a picture past its processor budget
// by ending that picture's engine process, before its whole tree is killed.
inline constexpr int SERVER_END_PICTURE_MS = KELVARIS_DRAW_SERVER_END_PICTURE_MS;

}  // namespace picture_limits
