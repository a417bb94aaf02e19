// kelvaris-picture BOX_WIDTH BOX_HEIGHT SCALE < bitmap > header + PNG
// kelvaris-picture --serve < requests > replies   (SVGs; picture_serve.h)
// kelvaris-picture --serve --stop-before-retry     (the same, held for a test)
//
// One-shot, it decodes one bitmap read from standard input and draws it at
// the size it takes in the box, writing {"width":W,"height":H} (the CSS size
// the page lays it out at), a line feed and a PNG; anything that is not a
// bitmap by its signature is refused, not drawn: SVGs are drawn only by the
// serving mode, in a web engine kept warm. The editor runs the program as a
// separate process so that hostile bytes cost at most this process and the
// ones it starts: it confines itself before reading anything.
//
// Exit status: one of picture_exit.h. 0 drawn, 10 past a limit (processor
// time or memory), 8 not a bitmap (one-shot), any other the picture cannot be
// drawn or the request taken.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "picture_bitmap.h"
#include "picture_confine.h"
#include "picture_exit.h"
#include "picture_serve.h"
#include "picture_signatures.h"
#include "picture_supervise.h"

namespace {

// Unset or unreadable limits fall back to the shared table's.
double env_number(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  return *end == '\0' && std::isfinite(value) && value > 0 ? value : fallback;
}

std::optional<double> argument(const char* text, double most) {
  double value = 0;
  auto end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0 || value > most) return std::nullopt;
  return value;
}

// Standard input to its end; nothing when it is empty or longer than `most`.
std::optional<std::string> read_input(size_t most) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(0, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > most) return std::nullopt;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// The answer goes to a descriptor of its own: the libraries, and the engine's
// processes that inherit standard output, cannot write into the PNG.
int take_output() {
  int output = fcntl(1, F_DUPFD_CLOEXEC, 3);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (output < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) return -1;
  close(null);
  return output;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: the drawing never outlives the editor.
  if (!picture::follow_parent(static_cast<pid_t>(env_number("KELVARIS_PICTURE_PARENT", 0)))) _exit(picture::BAD_REQUEST);
  picture_limits::Limits limits;
  limits.memory_bytes = static_cast<size_t>(env_number("KELVARIS_PICTURE_MEMORY", static_cast<double>(limits.memory_bytes)));
  limits.max_side = static_cast<int>(env_number("KELVARIS_PICTURE_MAX_SIDE", limits.max_side));
  limits.max_pixels = static_cast<size_t>(env_number("KELVARIS_PICTURE_MAX_PIXELS", static_cast<double>(limits.max_pixels)));
  auto cpu_ms = static_cast<int64_t>(env_number("KELVARIS_PICTURE_CPU_MS", limits.time_ms));
  bool serving = argc >= 2 && std::strcmp(argv[1], "--serve") == 0;
  // The test's seam: only an argument, which the editor never gives.
  bool stop_before_retry = serving && argc == 3 && std::strcmp(argv[2], "--stop-before-retry") == 0;
  if (serving && argc > 2 && !stop_before_retry) return picture::BAD_REQUEST;
  if (serving) {
    limits.server_pictures = static_cast<int>(env_number("KELVARIS_PICTURE_SERVER_PICTURES", limits.server_pictures));
    // The most a request may ask for.
    limits.time_ms = static_cast<int>(cpu_ms);
    // The engine's processes each hold the processor limit set here: a server
    // retires before its own processor time could reach it.
    cpu_ms = limits.server_cpu_ms + limits.time_ms;
  }
  if (!picture::confine(picture::START_CPU_MS + cpu_ms)) return picture::BAD_REQUEST;
  // Nothing the editor holds open reaches the decoders.
  close_range(3, ~0U, 0);

  if (serving) {
    int input = fcntl(0, F_DUPFD_CLOEXEC, 3);
    int output = take_output();
    if (input < 0 || output < 0) return picture::NOT_WRITTEN;
    int status = picture::supervise_turns(limits.memory_bytes, [&](const picture::Turns& turns) {
      return picture::serve_svgs(input, output, limits, turns, stop_before_retry);
    });
    // Only requests are answered: the server's end is told by its exit status.
    _exit(status);
  }

  if (argc != 4) return picture::BAD_REQUEST;
  auto width = argument(argv[1], picture_limits::MAX_BOX_SIDE);
  auto height = argument(argv[2], picture_limits::MAX_BOX_SIDE);
  auto scale = argument(argv[3], picture_limits::MAX_SCALE);
  if (!width || !height || !scale) return picture::BAD_REQUEST;
  picture::Size box = {*width, *height};

  auto input = read_input(picture_limits::MAX_INPUT_BYTES);
  if (!input) return picture::NO_INPUT;
  auto format = picture::bitmap_format(*input);
  if (!format) return picture::NOT_A_BITMAP;
  int output = take_output();
  if (output < 0) return picture::NOT_WRITTEN;

  // The drawing runs in a child whose processes end as one, held to the
  // limits in sum; it writes its own answer.
  _exit(picture::supervise(cpu_ms, limits.memory_bytes, [&](const std::function<void()>& begin) -> int {
    // The data limit stops a sudden allocation between two of the
    // supervisor's looks; it counts address space the decoders reserve
    // beyond what they use, so it is looser than the memory limit.
    if (!picture::limit_decoding(2 * limits.memory_bytes) || !picture::start_bitmaps(argv[0])) return picture::NOT_DRAWN;
    begin();
    auto out = picture::draw_bitmap(*format, *input, box, *scale, limits);
    if (!out) return picture::NOT_DRAWN;
    return picture::write_all(output, *out) ? picture::DRAWN : picture::NOT_WRITTEN;
  }));
}
