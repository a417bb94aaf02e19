// kelvaris-picture BOX_WIDTH BOX_HEIGHT SCALE < picture > header + PNG
//
// Decodes one picture (a bitmap or an SVG) read from standard input and draws
// it at the size it takes in the box, writing {"width":W,"height":H} (its own
// size in CSS pixels), a line feed and a PNG. The editor runs it as a separate
// process so that hostile bytes cost at most this process: it confines itself
// before reading anything, and the editor kills it at its time limit.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "picture_limits.h"
#include "picture_render.h"

namespace {

// Unset or unreadable limits fall back to the shared table's.
double env_number(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  return *end == '\0' && std::isfinite(value) && value > 0 ? value : fallback;
}

// Lowers a limit, never raising it above what the editor was started with.
bool set_limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0) return false;
  hard = std::min(hard, limit.rlim_max);
  limit = {std::min(soft, hard), hard};
  return setrlimit(resource, &limit) == 0;
}

bool confine(const picture_limits::Limits& limits) {
  // No file may grow, but a library that tries (fontconfig refreshing its
  // cache) gets an error rather than the signal that would end the drawing.
  signal(SIGXFSZ, SIG_IGN);
  // The data limit counts what a drawing allocates (heap, anonymous mappings,
  // thread stacks) and not the libraries and fonts mapped from files, which an
  // address-space limit would charge to every picture alike.
  auto memory = static_cast<rlim_t>(limits.memory_bytes);
  // The editor ends the work at its wall-clock limit; the processor limit only
  // stops a child whose editor is gone.
  auto seconds = static_cast<rlim_t>(std::ceil(limits.time_ms / 1000.0)) + 1;
  return set_limit(RLIMIT_DATA, memory, memory) && set_limit(RLIMIT_CPU, seconds, seconds + 1) &&
         set_limit(RLIMIT_CORE, 0, 0) && set_limit(RLIMIT_FSIZE, 0, 0);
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

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  picture_limits::Limits limits;
  limits.memory_bytes = env_number("KELVARIS_PICTURE_MEMORY", limits.memory_bytes);
  limits.time_ms = env_number("KELVARIS_PICTURE_TIME_MS", limits.time_ms);
  limits.max_side = env_number("KELVARIS_PICTURE_MAX_SIDE", limits.max_side);
  limits.max_pixels = env_number("KELVARIS_PICTURE_MAX_PIXELS", limits.max_pixels);
  if (!confine(limits)) return 2;
  // Nothing the editor holds open reaches the decoders.
  close_range(3, ~0U, 0);

  if (argc != 4) return 2;
  auto box_width = argument(argv[1], picture_limits::MAX_BOX_SIDE);
  auto box_height = argument(argv[2], picture_limits::MAX_BOX_SIDE);
  auto scale = argument(argv[3], picture_limits::MAX_SCALE);
  if (!box_width || !box_height || !scale) return 2;

  auto input = read_input(picture_limits::MAX_INPUT_BYTES);
  if (!input) return 3;
  auto drawn = picture::draw(*input, {*box_width, *box_height}, *scale, limits);
  input.reset();
  if (!drawn) return 4;
  return write_all(*drawn) ? 0 : 5;
}
