/*
 * Builds message text from an errno value and, for failures on a file, its path. at_path joins the
 * results of text and quoted, and quoted escapes byte by byte so a path cannot break the message's
 * line.
 */
#include "os_error.h"

#include <cstdio>
#include <cstring>

namespace os_error {

std::string text(int err) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  const char* desc = strerror_r(err, buf, sizeof buf);
  return std::string(desc) + " (os error " + std::to_string(err) + ")";
}

std::string at_path(int err, std::string_view path) {
  return text(err) + " at path " + quoted(path);
}

std::string quoted(std::string_view path) {
  std::string out = "\"";
  for (unsigned char c : path) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u{%x}", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace os_error
