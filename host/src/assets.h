#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace assets {

// One embedded file of the built front end, brotli-compressed. Keys are paths
// relative to the page's folder, without a leading "/" ("index.html",
// "assets/index-….js").
struct Entry {
  const char* key;
  const unsigned char* data;
  std::size_t size;
};

// Generated at build time from the front end's build output (executable only).
extern const Entry EMBEDDED[];
extern const std::size_t EMBEDDED_COUNT;

inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; connect-src 'self' ipc: http: https:; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:";

struct Asset {
  std::string key;
  std::string content_type;
  std::string bytes;
  bool html = false;
};

// The key a request path names: one trailing "/" removed, percent-decoded,
// leading "/" dropped; the empty path is the page.
std::string request_key(std::string_view path);

// The answer for a request path; paths that match nothing get the page shell.
std::optional<Asset> resolve(std::span<const Entry> entries, std::string_view path);

std::string content_type_for(std::string_view key);
std::optional<std::string> decompress(const Entry& entry);

}  // namespace assets
