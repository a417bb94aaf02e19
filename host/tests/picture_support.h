#pragma once
#include <arpa/inet.h>
#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "owned_fd.h"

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
