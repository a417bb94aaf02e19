#include "picture_draw.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <semaphore>
#include <thread>
#include <vector>

#include "json_text.h"
#include "media.h"
#include "owned_fd.h"
#include "picture_fetch.h"
#include "utf8.h"

extern char** environ;

namespace picture_draw {
namespace {

using dispatcher::Call;
using dispatcher::Reply;
using json = nlohmann::json;
using Result = Outcome<std::string>;
using Clock = std::chrono::steady_clock;

static_assert(media::MAX_IMAGE_BYTES <= picture_limits::MAX_INPUT_BYTES);
static_assert(KELVARIS_WEB_PICTURE_BYTES <= picture_limits::MAX_INPUT_BYTES);

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
constexpr size_t OUTPUT_HEADER_BYTES = 256;  // the program's line feed lies within these
constexpr size_t MAX_RUNNING = 4;

Result fail(std::string_view reason) { return Result::failure(std::string(reason)); }

// A finite number in (0, most].
std::optional<double> positive(const json& object, const char* key, double most) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  if (!std::isfinite(value) || value <= 0 || value > most) return std::nullopt;
  return value;
}

// Drawing programs running at once, which the pool's many workers would
// otherwise multiply: the others wait their turn.
std::counting_semaphore<MAX_RUNNING>& gate() {
  static std::counting_semaphore<MAX_RUNNING> slots(
      static_cast<std::ptrdiff_t>(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MAX_RUNNING)));
  return slots;
}

class Turn {
 public:
  Turn() { gate().acquire(); }
  ~Turn() { gate().release(); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
};

std::string number_text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The bytes as a file the program reads as its standard input.
OwnedFd input_file(std::string_view bytes) {
  OwnedFd fd(memfd_create("kelvaris-picture", MFD_CLOEXEC));
  if (!fd) return fd;
  while (!bytes.empty()) {
    ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return OwnedFd();
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (lseek(fd.get(), 0, SEEK_SET) != 0) return OwnedFd();
  return fd;
}

// The editor's environment with the program's limits set: one malloc arena
// and one worker thread in the libraries keep a drawing's memory and
// processor time what the picture needs, not what the machine has.
std::vector<std::string> program_environment(const picture_limits::Limits& limits) {
  std::vector<std::string> env = {
      "MALLOC_ARENA_MAX=2",
      "RAYON_NUM_THREADS=1",
      "KELVARIS_PICTURE_MEMORY=" + std::to_string(limits.memory_bytes),
      "KELVARIS_PICTURE_TIME_MS=" + std::to_string(limits.time_ms),
      "KELVARIS_PICTURE_MAX_SIDE=" + std::to_string(limits.max_side),
      "KELVARIS_PICTURE_MAX_PIXELS=" + std::to_string(limits.max_pixels),
  };
  size_t own = env.size();
  for (char** entry = environ; *entry; entry++) {
    std::string_view text = *entry;
    bool replaced = std::any_of(env.begin(), env.begin() + static_cast<std::ptrdiff_t>(own), [&](const std::string& e) {
      return text.starts_with(std::string_view(e).substr(0, e.find('=') + 1));
    });
    if (!replaced) env.emplace_back(text);
  }
  return env;
}

// A started program, killed with anything it started and reaped unless it was
// reaped already: no path leaves a zombie or a runaway.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~Child() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      reap();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pidfd() const { return pidfd_.get(); }
  // The exit status; the program has ended.
  int reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
  OwnedFd pidfd_;
};

// Milliseconds left until `deadline`, rounded up; 0 once it has passed.
int left_ms(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

// The program's standard output until it ends, within the deadline and limit.
Result run(const std::string& program, std::string_view bytes, Box box, double scale,
           const picture_limits::Limits& limits) {
  OwnedFd input = input_file(bytes);
  int ends[2];
  if (!input || pipe2(ends, O_CLOEXEC) != 0) return fail(NOT_STARTED);
  OwnedFd from_child(ends[0]), to_parent(ends[1]);

  std::string width = number_text(box.width), height = number_text(box.height), factor = number_text(scale);
  std::string path = program;
  char* argv[] = {path.data(), width.data(), height.data(), factor.data(), nullptr};
  std::vector<std::string> env = program_environment(limits);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, to_parent.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own, so a kill reaches whatever it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return fail(NOT_STARTED);
  Child child(pid);
  // Only the program holds the pipe's other end, so its end is the pipe's end.
  to_parent.reset();
  input.reset();
  if (child.pidfd() < 0) return fail(NOT_STARTED);

  auto deadline = Clock::now() + std::chrono::milliseconds(limits.time_ms);
  size_t most = output_limit(limits);
  std::string out;
  std::vector<char> chunk(size_t{1} << 16);
  // Its output to the end, then its exit; the deadline covers both.
  bool open = true;
  for (;;) {
    pollfd watched = open ? pollfd{from_child.get(), POLLIN, 0} : pollfd{child.pidfd(), POLLIN, 0};
    int ready = poll(&watched, 1, left_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(FAILED);
    if (ready == 0) return fail(TIMED_OUT);
    if (!open) break;
    ssize_t n = read(from_child.get(), chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return fail(FAILED);
    if (n == 0) {
      open = false;
      continue;
    }
    if (out.size() + static_cast<size_t>(n) > most) return fail(TOO_MUCH_OUTPUT);
    out.append(chunk.data(), static_cast<size_t>(n));
  }
  int status = child.reap();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(FAILED);
  return out;
}

uint32_t big_endian(std::string_view b, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The header line of the picture's own size, then a PNG within the caps.
bool well_formed(std::string_view out, const picture_limits::Limits& limits) {
  size_t newline = out.substr(0, OUTPUT_HEADER_BYTES).find('\n');
  if (newline == std::string_view::npos) return false;
  auto header = json_text::parse(out.substr(0, newline), json_text::LoneSurrogates::Refuse);
  if (!header || !header->is_object() || header->size() != 2) return false;
  for (const char* key : {"width", "height"})
    if (!positive(*header, key, std::numeric_limits<double>::max())) return false;

  std::string_view png = out.substr(newline + 1);
  if (!png.starts_with(PNG_SIGNATURE) || png.size() < 24 || png.substr(12, 4) != "IHDR") return false;
  uint64_t width = big_endian(png, 16), height = big_endian(png, 20);
  auto side = static_cast<uint64_t>(limits.max_side);
  return width >= 1 && height >= 1 && width <= side && height <= side && width * height <= limits.max_pixels;
}

}  // namespace

std::optional<Request> parse_request(std::string_view body) {
  size_t newline = body.substr(0, HEADER_SCAN_BYTES).find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  auto parsed = json_text::parse(body.substr(0, newline), json_text::LoneSurrogates::Refuse);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& header = *parsed;

  Request request;
  auto box = header.find("box");
  if (box == header.end() || !box->is_object()) return std::nullopt;
  auto width = positive(*box, "width", picture_limits::MAX_BOX_SIDE);
  auto height = positive(*box, "height", picture_limits::MAX_BOX_SIDE);
  auto scale = positive(header, "scale", picture_limits::MAX_SCALE);
  if (!width || !height || !scale) return std::nullopt;
  request.box = {*width, *height};
  request.scale = *scale;

  auto url = header.find("url");
  if (url != header.end()) {
    // The address reaches the network layer as a C string and a request line.
    if (!url->is_string() || utf8::first_control(url->get_ref<const std::string&>())) return std::nullopt;
    request.url = url->get<std::string>();
  }
  request.bytes = body.substr(newline + 1);
  if (request.url ? !request.bytes.empty() : request.bytes.empty() || request.bytes.size() > media::MAX_IMAGE_BYTES)
    return std::nullopt;
  return request;
}

std::string installed_program() {
  std::vector<char> path(4096);
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "kelvaris-picture";
  std::string self(path.data(), static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "kelvaris-picture";
}

size_t output_limit(const picture_limits::Limits& limits) {
  // An incompressible PNG is its pixels and, per row and per chunk, a few
  // bytes more: well under one part in 64.
  size_t pixels = 4 * limits.max_pixels;
  return pixels + pixels / 64 + 64 * 1024;
}

Result draw(std::string_view bytes, Box box, double scale, const picture_limits::Limits& limits,
            const std::string& program) {
  Turn turn;
  Result out = run(program, bytes, box, scale, limits);
  if (out.ok() && !well_formed(out.value(), limits)) return fail(BAD_OUTPUT);
  return out;
}

Reply draw_picture(const Call& call) {
  auto request = parse_request(call.body);
  if (!request) return Reply::fail(std::string(INVALID));
  picture_limits::Limits limits;
  std::string fetched;
  std::string_view bytes = request->bytes;
  if (request->url) {
    auto body = picture_fetch::fetch(*request->url, limits);
    if (!body.ok()) return Reply::fail(std::string(UNABLE));
    fetched = std::move(body.value());
    bytes = fetched;
  }
  auto drawn = draw(bytes, request->box, request->scale, limits, installed_program());
  if (!drawn.ok()) return Reply::fail(std::string(UNABLE));
  return Reply::raw(std::move(drawn.value()));
}

}  // namespace picture_draw
