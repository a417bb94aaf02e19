#pragma once
#include <gio/gio.h>

#include <cstddef>
#include <optional>
#include <string>

// The body of a command as the window reads it from the web view, whose
// stream does not say how long the body is.
namespace request_body {

// Bytes always left free after a body: the quick project check reads up to
// this far past a text decoded in place and would otherwise copy the text.
inline constexpr size_t SLACK = 64;

// The whole body, or nothing when it holds more than `limit` bytes; the rest
// of an oversized body is left unread. No stream is an empty body. The stream
// stays the caller's.
std::optional<std::string> read(GInputStream* stream, size_t limit);

}  // namespace request_body
