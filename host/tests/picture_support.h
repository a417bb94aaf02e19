#pragma once
#include <arpa/inet.h>
#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "owned_fd.h"
#include "picture_limits.h"

// A PNG's pixels as a cairo surface (in an error state when the bytes are no PNG).
inline cairo_surface_t* png_surface(std::string_view png) {
  struct Reader {
    std::string_view rest;
  } reader{png};
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->rest.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->rest.data(), length, data);
    r->rest.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
  };
  return cairo_image_surface_create_from_png_stream(read, &reader);
}

// What the drawing program wrote, read back: the picture's own size from the
// header line and the PNG's pixels.
struct DrawnPicture {
  double width = 0, height = 0;      // own size, CSS pixels
  int pixel_width = 0, pixel_height = 0;
  uint32_t centre = 0;               // premultiplied ARGB of the middle pixel
};

inline std::optional<DrawnPicture> read_drawn(const std::string& out) {
  size_t newline = out.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  auto header = nlohmann::json::parse(out.substr(0, newline), nullptr, false);
  if (!header.is_object()) return std::nullopt;
  cairo_surface_t* surface = png_surface(std::string_view(out).substr(newline + 1));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  DrawnPicture drawn{header.value("width", 0.0), header.value("height", 0.0), cairo_image_surface_get_width(surface),
                     cairo_image_surface_get_height(surface), 0};
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  cairo_format_t format = cairo_image_surface_get_format(surface);
  uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + (drawn.pixel_height / 2) * stride + (drawn.pixel_width / 2) * 4);
  drawn.centre = format == CAIRO_FORMAT_RGB24 ? (pixel | 0xff000000u) : pixel;
  cairo_surface_destroy(surface);
  return drawn;
}

// A bitmap of one colour (RGBA) in one of gdk-pixbuf's writable formats.
inline std::string pixbuf_bitmap(const char* type, int width, int height, uint32_t rgba, bool alpha = true) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string bytes = saved ? std::string(buffer, size) : "";
  g_free(buffer);
  return bytes;
}

// The PNG chunk checksum.
inline uint32_t png_crc(std::string_view bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline std::string big_endian32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string png_chunk(std::string_view type, std::string_view data) {
  std::string body = std::string(type) + std::string(data);
  return big_endian32(static_cast<uint32_t>(data.size())) + body + big_endian32(png_crc(body));
}

// Bytes compressed in the zlib format.
inline std::string zlib_compressed(const std::string& bytes) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  std::string out(bytes.size() / 100 + 65536, '\0');
  gsize read = 0, written = 0;
  g_converter_convert(G_CONVERTER(compressor), bytes.data(), bytes.size(), out.data(), out.size(),
                      G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(compressor);
  out.resize(written);
  return out;
}

// A black-and-white PNG of the given size, all black: a few kilobytes that
// decode to width x height pixels.
inline std::string bilevel_png(uint32_t width, uint32_t height) {
  std::string header = big_endian32(width) + big_endian32(height) + std::string("\x01\x00\x00\x00\x00", 5);
  std::string rows(static_cast<size_t>(height) * (1 + (width + 7) / 8), '\0');
  return std::string("\x89PNG\r\n\x1a\n") + png_chunk("IHDR", header) + png_chunk("IDAT", zlib_compressed(rows)) +
         png_chunk("IEND", "");
}

// An HTTP server on the loopback interface answering each path with fixed
// bytes, one connection at a time, for the length of a test.
class LocalServer {
 public:
  struct Answer {
    std::string bytes;  // status line, headers and body as sent
    bool hold = false;  // keep the connection open until the client leaves
  };
  using Answers = std::function<Answer(const std::string& path)>;

  explicit LocalServer(Answers answers) : answers_(std::move(answers)) {
    listener_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_.get(), 16);
    socklen_t size = sizeof address;
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) stop_read_.reset(ends[0]), stop_write_.reset(ends[1]);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    stop_write_.reset();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The request heads received so far.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` or the stop; false at the stop.
  bool wait_for(int fd, int timeout_ms) {
    pollfd fds[] = {{fd, POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    return poll(fds, 2, timeout_ms) > 0 && !(fds[1].revents & (POLLIN | POLLHUP));
  }

  void serve() {
    while (wait_for(listener_.get(), -1)) {
      OwnedFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && wait_for(client.get(), 5000)) {
        ssize_t n = read(client.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
      }
      size_t space = head.find(' ');
      std::string path = space == std::string::npos ? "" : head.substr(space + 1, head.find(' ', space + 1) - space - 1);
      Answer answer = answers_(path);
      (void)!send(client.get(), answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
      if (answer.hold)
        while (wait_for(client.get(), 5000) && read(client.get(), buffer, sizeof buffer) > 0) {
        }
    }
  }

  Answers answers_;
  OwnedFd listener_, stop_read_, stop_write_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

inline std::string http_answer(const std::string& status, const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// The drawing program built beside the tests, or another one named in the
// environment.
inline std::string picture_program() {
  const char* named = std::getenv("KELVARIS_PICTURE_PROGRAM");
  return named && *named ? named : KELVARIS_PICTURE_PROGRAM;
}

inline std::string number_text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// What a drawing server is asked for a picture: by default a box of 100 x 100
// at scale 1, with the shared table's limits for a full drawing.
struct Asked {
  int id = 1;
  double width = 100, height = 100, scale = 1;
  long cpu_ms = picture_limits::Limits{}.time_ms;
  size_t memory = picture_limits::Limits{}.memory_bytes;
};

// A server's request: its line and the picture's bytes.
inline std::string request_for(const std::string& picture, const Asked& asked = {}) {
  return R"({"id":)" + std::to_string(asked.id) + R"(,"box":{"width":)" + number_text(asked.width) +
         R"(,"height":)" + number_text(asked.height) + R"(},"scale":)" + number_text(asked.scale) +
         R"(,"cpuMs":)" + std::to_string(asked.cpu_ms) + R"(,"memory":)" + std::to_string(asked.memory) +
         R"(,"length":)" + std::to_string(picture.size()) + "}\n" + picture;
}

// The program in its serving mode, talked to through pipes, with `env` set
// over the test's environment.
class Served {
 public:
  // `more`: arguments after --serve.
  explicit Served(std::vector<std::string> env = {}, std::vector<std::string> more = {}) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::string program = picture_program();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (auto& e : env) putenv(e.data());
      std::vector<char*> args = {program.data(), const_cast<char*>("--serve")};
      for (auto& arg : more) args.push_back(arg.data());
      args.push_back(nullptr);
      execv(program.c_str(), args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = fdopen(out[0], "r");
    signal(SIGPIPE, SIG_IGN);
  }
  ~Served() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fclose(output_);
  }

  void send(const std::string& bytes) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      ssize_t n = write(input_, rest.data(), rest.size());
      if (n <= 0) return;  // it has ended: its reply and exit say why
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }
  void close_input() {
    close(input_);
    input_ = -1;
  }

  struct Reply {
    nlohmann::json line;
    std::string bytes;
  };
  // The next reply; nothing when the output ends first.
  std::optional<Reply> reply() {
    char* text = nullptr;
    size_t size = 0;
    ssize_t n = getline(&text, &size, output_);
    std::string line = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
    free(text);
    if (line.empty()) return std::nullopt;
    Reply out{nlohmann::json::parse(line), {}};
    out.bytes.resize(out.line.value("length", size_t{0}));
    if (fread(out.bytes.data(), 1, out.bytes.size(), output_) != out.bytes.size()) return std::nullopt;
    return out;
  }
  // Bytes sent that the program has not read yet.
  int unread() const {
    int count = 0;
    return ioctl(input_, FIONREAD, &count) == 0 ? count : -1;
  }
  // Its exit status as the editor reads it: 128 and the signal when killed.
  int exit_status() {
    rusage ignored{};
    return exit_status(&ignored);
  }
  // As above, with the processor time and memory of the program and of the
  // processes it waited for.
  int exit_status(rusage* usage) {
    int status = 0;
    wait4(pid_, &status, 0, usage);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

// A file of /proc read whole; "" once its process has gone.
inline std::string proc_text(const std::string& path) {
  try {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), {});
  } catch (...) {
    return "";
  }
}

// `root` and every process under it.
inline std::vector<pid_t> processes_under(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string text = proc_text(entry.path() / "stat");
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    parents[std::stoi(name)] = std::stoi(text.substr(close + 4));
  }
  std::vector<pid_t> out;
  for (auto [pid, parent] : parents)
    for (pid_t p = pid; p > 1 && parents.contains(p); p = parents[p])
      if (p == root) {
        out.push_back(pid);
        break;
      }
  return out;
}

// The web engine's processes started under `root`.
inline std::vector<pid_t> engine_processes_under(pid_t root) {
  std::vector<pid_t> out;
  for (pid_t pid : processes_under(root))
    if (proc_text("/proc/" + std::to_string(pid) + "/cmdline").find("WebKitWebProcess") != std::string::npos)
      out.push_back(pid);
  return out;
}

// Processor time a process has spent, in clock ticks, with that of the
// children it waited for when `waited`; -1 once it is gone.
inline long cpu_ticks(pid_t pid, bool waited = false) {
  std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3, last = waited ? 17 : 15; fields >> field && i <= last; i++)
    if (i >= 14) ticks += std::stol(field);
  return ticks;
}

// Processor time `root` and the processes under it have spent, those they
// waited for included, in seconds.
inline double tree_cpu_s(pid_t root) {
  long ticks = 0;
  for (pid_t pid : processes_under(root)) ticks += std::max(0L, cpu_ticks(pid, true));
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until `pid` has spent a tenth of a second more (the picture sent to
// it is under way), it is gone, or half a minute has passed.
inline void wait_busy(pid_t pid) {
  long before = cpu_ticks(pid);
  for (long now = before, tries = 0; now >= 0 && now < before + sysconf(_SC_CLK_TCK) / 10 && tries < 3000;
       now = cpu_ticks(pid), tries++)
    usleep(10000);
}
