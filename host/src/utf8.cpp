/*
 * Checks, repairs and scans UTF-8 text, leaving validity and simple repair to GLib, while
 * decode_lossy walks the bytes itself to control how many replacement marks a broken sequence
 * yields.
 */
#include "utf8.h"

#include <glib.h>

namespace utf8 {

// A NUL byte within the length given makes the text invalid.
bool valid(std::string_view bytes) { return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr); }

std::string make_valid(std::string_view bytes) {
  gchar* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

// A C1 control is the pair C2 80..C2 9F in UTF-8.
std::optional<uint32_t> first_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); i++) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return c;
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      // After C2 the second byte equals the code point: C2 85 is U+0085.
      if (next >= 0x80 && next <= 0x9F) return next;
    }
  }
  return std::nullopt;
}

std::string decode_lossy(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  // Only the first: a second mark is text.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    size_t needed = 0;
    // The range for the next byte, narrowed only for the first continuation: this shuts out
    // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char lower = 0x80, upper = 0xBF;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      i++;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out += REPLACEMENT;
      i++;
      continue;
    }
    size_t seen = 0;
    while (seen < needed && i + 1 + seen < bytes.size()) {
      auto next = static_cast<unsigned char>(bytes[i + 1 + seen]);
      if (next < lower || next > upper) break;
      lower = 0x80;
      upper = 0xBF;
      seen++;
    }
    if (seen == needed) out.append(bytes.substr(i, needed + 1));
    else out += REPLACEMENT;  // the byte that broke the sequence is read again
    // Moves past the lead and the bytes accepted, so at least one: E2 82 41 gives one U+FFFD,
    // advances by 2, then reads 41 as A.
    i += seen + 1;
  }
  return out;
}

}  // namespace utf8
