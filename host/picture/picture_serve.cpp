#include "picture_serve.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "picture_confine.h"
#include "picture_exit.h"
#include "picture_svg.h"

namespace picture {
namespace {

struct Request {
  uint64_t id = 0;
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

  // Takes the call-offs that have come whole, in front of anything else;
  // true when one named `id`.
  bool take_call_offs(uint64_t id) {
    bool named = false;
    for (;;) {
      auto feed = buffer_.find('\n');
      if (feed == std::string::npos) return named;
      auto called_off = call_off(std::string_view(buffer_).substr(0, feed));
      if (!called_off) return named;
      named = named || *called_off == id;
      buffer_.erase(0, feed + 1);
    }
  }

  // While a picture is drawn only call-offs come: what has come is read
  // without waiting. False once the input has ended or failed.
  bool read_more() { return fill(65536); }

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
  if (!json.contains("id") || !json["id"].is_number_unsigned()) return std::nullopt;
  const auto& box = json["box"];
  auto width = number(box.value("width", nlohmann::json()), picture_limits::MAX_BOX_SIDE);
  auto height = number(box.value("height", nlohmann::json()), picture_limits::MAX_BOX_SIDE);
  auto scale = number(json.value("scale", nlohmann::json()), picture_limits::MAX_SCALE);
  auto cpu = number(json.value("cpuMs", nlohmann::json()), limits.time_ms);
  auto memory = number(json.value("memory", nlohmann::json()), static_cast<double>(limits.memory_bytes));
  auto length = number(json.value("length", nlohmann::json()), static_cast<double>(picture_limits::MAX_INPUT_BYTES));
  if (!width || !height || !scale || !cpu || !memory || !length || *length != std::floor(*length)) return std::nullopt;
  Request out;
  out.id = json["id"].get<uint64_t>();
  out.box = {*width, *height};
  out.scale = *scale;
  out.cpu_ms = static_cast<int64_t>(*cpu);
  out.memory_bytes = static_cast<size_t>(*memory);
  out.length = static_cast<size_t>(*length);
  return out;
}

// While a picture is drawn: a call-off of it ends it.
struct Watch {
  Reader* reader;
  SvgDrawer* drawer;
  uint64_t id;
  unsigned source = 0;
  bool called_off = false;
};

gboolean on_call_off(gint, GIOCondition, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  bool open = watch->reader->read_more();
  if (watch->reader->take_call_offs(watch->id) && !watch->called_off) watch->called_off = watch->drawer->end_current();
  if (open) return G_SOURCE_CONTINUE;
  // The editor has gone: the picture is finished, and the input's end read next.
  watch->source = 0;
  return G_SOURCE_REMOVE;
}

// The first process of its namespace ignores a stop it sends itself: it
// waits for SIGUSR2 instead, caught only while it waits, so the test knows
// it is here by that.
void hold_for_a_test() {
  sigset_t usr2, before;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigprocmask(SIG_BLOCK, &usr2, &before);
  struct sigaction woken = {};
  woken.sa_handler = [](int) {};
  sigaction(SIGUSR2, &woken, nullptr);
  sigset_t waiting = before;
  sigdelset(&waiting, SIGUSR2);
  sigsuspend(&waiting);
  signal(SIGUSR2, SIG_DFL);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

std::optional<uint64_t> call_off(std::string_view line) {
  auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object() || json.size() != 1 || !json.contains("end") || !json["end"].is_number_unsigned())
    return std::nullopt;
  return json["end"].get<uint64_t>();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string reply_line(uint64_t id, int status, size_t length, bool retiring) {
  return "{\"id\":" + std::to_string(id) + ",\"status\":" + std::to_string(status) +
         ",\"length\":" + std::to_string(length) + (retiring ? ",\"retiring\":true}\n" : "}\n");
}

int serve_svgs(int input, int output, const picture_limits::Limits& limits, const Turns& turns,
               bool stop_before_retry) {
  SvgDrawer drawer;
  if (stop_before_retry) drawer.before_retry = hold_for_a_test;
  // The drawer's pictures are numbered as the turns are.
  if (!drawer.start(limits, turns.asks)) return NO_DISPLAY;
  Reader reader(input);
  auto most_memory = limits.memory_bytes / 100 * static_cast<size_t>(limits.server_memory_percent);
  for (int drawn = 0;;) {
    auto line = reader.line(picture_limits::MAX_REQUEST_LINE);
    if (!line) return reader.ended() ? 0 : BAD_REQUEST;
    // A call-off that crossed its picture's reply: that picture is over.
    if (call_off(*line)) continue;
    auto request = parse(*line, limits);
    if (!request) return BAD_REQUEST;
    auto bytes = reader.bytes(request->length);
    if (!bytes) return BAD_REQUEST;
    request->bytes = std::move(*bytes);
    if (reader.take_call_offs(request->id)) {
      if (!write_all(output, reply_line(request->id, CALLED_OFF, 0))) return NOT_WRITTEN;
      continue;
    }
    // From here on the work is the picture's.
    turns.begin(request->cpu_ms, request->memory_bytes);
    picture_limits::Limits own = limits;
    own.memory_bytes = request->memory_bytes;
    Watch watch{&reader, &drawer, request->id};
    watch.source = g_unix_fd_add(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_call_off, &watch);
    auto out = drawer.draw(request->bytes, request->box, request->scale, own);
    if (watch.source) g_source_remove(watch.source);
    int status = 0;
    switch (out.end) {
      case SvgEnd::drawn: break;
      // Its engine process has ended with it; the next picture gets a new one.
      case SvgEnd::past_limit: status = watch.called_off ? CALLED_OFF : PAST_LIMIT; break;
      case SvgEnd::web_process_ended: status = NOT_DRAWN; break;
      case SvgEnd::no_display: return NO_DISPLAY;
      case SvgEnd::failed: return NOT_DRAWN;
    }
    turns.end();
    bool renewed = status == 0 || drawer.renew();
    Usage now = usage();
    bool retiring = !renewed || ++drawn >= limits.server_pictures || now.cpu_ms >= limits.server_cpu_ms ||
                    now.memory_bytes >= most_memory;
    if (!write_all(output, reply_line(request->id, status, out.answer.size(), retiring) + out.answer))
      return NOT_WRITTEN;
    if (retiring) return 0;
  }
}

}  // namespace picture
