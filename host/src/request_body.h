#pragma once
#include <gio/gio.h>

#include <cstddef>
#include <string>

// The body of a command as the window reads it from the web view, whose
// stream does not say how long the body is.
namespace request_body {

// Bytes always left free after a body: the quick project check reads up to
// this far past a text decoded in place and would otherwise copy the text.
inline constexpr size_t SLACK = 64;

// What reading a body came to. Only a body read to its end is a body: one
// cut short by a failed read is never passed on as if it were whole.
struct Read {
  enum class Kind { Whole, TooLarge, Failed } kind = Kind::Whole;
  std::string body;   // Whole: every byte of it
  std::string error;  // Failed: the stream's account of the failure
};

// The whole body; TooLarge when it holds more than `limit` bytes, the rest of
// it left unread; Failed when a read fails, the rest left unread too. No
// stream is an empty body. The stream stays the caller's.
Read read(GInputStream* stream, size_t limit);

}  // namespace request_body
