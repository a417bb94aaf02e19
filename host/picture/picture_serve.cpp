#include "picture_serve.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "picture_confine.h"
#include "picture_svg.h"

namespace picture {
namespace {

enum Exit { BAD_REQUEST = 2, NOT_DRAWN = 4, NOT_WRITTEN = 5, NO_DISPLAY = 6 };

struct Request {
  Size box;
  double scale = 1;
  int64_t cpu_ms = 0;
  size_t memory_bytes = 0;
  size_t length = 0;
  std::string bytes;
};

// Reads what the requests say, never more than a line or a picture at once.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}

  // The next line without its line feed; nothing at the input's end (`ended`
  // then) or past `most` bytes.
  std::optional<std::string> line(size_t most) {
    for (;;) {
      auto feed = buffer_.find('\n');
      if (feed != std::string::npos) {
        if (feed > most) return std::nullopt;
        std::string out = buffer_.substr(0, feed);
        buffer_.erase(0, feed + 1);
        return out;
      }
      if (buffer_.size() > most || !fill(most + 1 - buffer_.size())) return std::nullopt;
    }
  }

  std::optional<std::string> bytes(size_t length) {
    while (buffer_.size() < length)
      if (!fill(length - buffer_.size())) return std::nullopt;
    std::string out = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return out;
  }

  bool ended() const { return ended_; }

 private:
  bool fill(size_t wanted) {
    char chunk[65536];
    for (;;) {
      ssize_t n = read(fd_, chunk, std::min(sizeof chunk, wanted));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = n == 0 && buffer_.empty();
        return false;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
      return true;
    }
  }

  int fd_;
  std::string buffer_;
  bool ended_ = false;
};

std::optional<double> number(const nlohmann::json& value, double most) {
  if (!value.is_number()) return std::nullopt;
  double out = value.get<double>();
  if (!std::isfinite(out) || out <= 0 || out > most) return std::nullopt;
  return out;
}

std::optional<Request> parse(const std::string& line, const picture_limits::Limits& limits) {
  auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object() || !json.contains("box") || !json["box"].is_object()) return std::nullopt;
  const auto& box = json["box"];
  auto width = number(box.value("width", nlohmann::json()), picture_limits::MAX_BOX_SIDE);
  auto height = number(box.value("height", nlohmann::json()), picture_limits::MAX_BOX_SIDE);
  auto scale = number(json.value("scale", nlohmann::json()), picture_limits::MAX_SCALE);
  auto cpu = number(json.value("cpuMs", nlohmann::json()), limits.time_ms);
  auto memory = number(json.value("memory", nlohmann::json()), static_cast<double>(limits.memory_bytes));
  auto length = number(json.value("length", nlohmann::json()), static_cast<double>(picture_limits::MAX_INPUT_BYTES));
  if (!width || !height || !scale || !cpu || !memory || !length || *length != std::floor(*length)) return std::nullopt;
  Request out;
  out.box = {*width, *height};
  out.scale = *scale;
  out.cpu_ms = static_cast<int64_t>(*cpu);
  out.memory_bytes = static_cast<size_t>(*memory);
  out.length = static_cast<size_t>(*length);
  return out;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string reply_line(int status, size_t length, bool retiring) {
  return "{\"status\":" + std::to_string(status) + ",\"length\":" + std::to_string(length) +
         (retiring ? ",\"retiring\":true}\n" : "}\n");
}

int serve_svgs(int input, int output, const picture_limits::Limits& limits, const Turns& turns) {
  SvgDrawer drawer;
  // The drawer's pictures are numbered as the turns are.
  if (!drawer.start(limits, turns.asks)) return NO_DISPLAY;
  Reader reader(input);
  auto most_memory = limits.memory_bytes / 100 * static_cast<size_t>(limits.server_memory_percent);
  for (int drawn = 0;;) {
    auto line = reader.line(picture_limits::MAX_REQUEST_LINE);
    if (!line) return reader.ended() ? 0 : BAD_REQUEST;
    auto request = parse(*line, limits);
    if (!request) return BAD_REQUEST;
    auto bytes = reader.bytes(request->length);
    if (!bytes) return BAD_REQUEST;
    request->bytes = std::move(*bytes);
    // From here on the work is the picture's.
    turns.begin(request->cpu_ms, request->memory_bytes);
    picture_limits::Limits own = limits;
    own.memory_bytes = request->memory_bytes;
    auto out = drawer.draw(request->bytes, request->box, request->scale, own, [] {});
    int status = 0;
    switch (out.end) {
      case SvgEnd::drawn: break;
      // Its engine process has ended with it; the next picture gets a new one.
      case SvgEnd::past_limit: status = PAST_LIMIT; break;
      case SvgEnd::no_display: return NO_DISPLAY;
      case SvgEnd::failed: return NOT_DRAWN;
    }
    turns.end();
    bool renewed = status == 0 || drawer.renew();
    Usage now = usage();
    bool retiring = !renewed || ++drawn >= limits.server_pictures || now.cpu_ms >= limits.server_cpu_ms ||
                    now.memory_bytes >= most_memory;
    if (!write_all(output, reply_line(status, out.answer.size(), retiring) + out.answer)) return NOT_WRITTEN;
    if (retiring) return 0;
  }
}

}  // namespace picture
