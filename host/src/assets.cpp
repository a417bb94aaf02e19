/*
 * Turns a request path into the decompressed bytes of an embedded file. resolve normalises the
 * path to a key, tries it and its page variants against the entry table, and decompresses the
 * entry it settles on. The content type and the html flag follow from the matched entry's key, not
 * from the path asked for. Nothing is cached, so each call decompresses anew.
 */
#include "assets.h"

#include <brotli/decode.h>

#include "utf8.h"

namespace assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const Entry* find(std::span<const Entry> entries, std::string_view key) {
  for (const Entry& e : entries)
    if (key == e.key) return &e;
  return nullptr;
}

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

}  // namespace

std::string request_key(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded;
  for (size_t i = 0; i < path.size(); i++) {
    // An escape needs two hex digits after the "%": "%41" becomes "A" (4 * 16 + 1 = 65), while a
    // cut-off "%2" or a malformed "%zz" is kept literally.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        decoded += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    decoded += path[i];
  }
  decoded = utf8::make_valid(decoded);
  // A lone "/" can still be left here, from "//" or "%2F", because the trailing slash is removed
  // only once and before decoding.
  if (decoded.empty() || decoded == "/") return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string content_type_for(std::string_view key) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type TYPES[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".png", "image/png"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
      {".json", "application/json"}, {".woff2", "font/woff2"}, {".txt", "text/plain; charset=utf-8"},
  };
  for (const Type& t : TYPES)
    if (ends_with(key, t.ext)) return std::string(t.type);
  return "application/octet-stream";
}

std::optional<std::string> decompress(const Entry& entry) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  size_t available_in = entry.size;
  const uint8_t* next_in = entry.data;
  BrotliDecoderResult result;
  // The whole input is offered at once and only the output comes in pieces of 64 KiB. A decoder
  // that still wants input after that has a truncated entry, which ends the loop and counts as a
  // failure below.
  do {
    uint8_t buf[65536];
    size_t available_out = sizeof buf;
    uint8_t* next_out = buf;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<Asset> resolve(std::span<const Entry> entries, std::string_view path) {
  std::string key = request_key(path);
  const Entry* entry = find(entries, key);
  // For "/help/" the keys tried are "help", "help.html", "help/index.html" and last "index.html".
  if (!entry) entry = find(entries, key + ".html");
  if (!entry) entry = find(entries, key + "/index.html");
  if (!entry) entry = find(entries, "index.html");
  if (!entry) return std::nullopt;
  auto bytes = decompress(*entry);
  if (!bytes) return std::nullopt;
  Asset asset{entry->key, content_type_for(entry->key), std::move(*bytes), false};
  asset.html = ends_with(asset.key, ".html");
  return asset;
}

}  // namespace assets
