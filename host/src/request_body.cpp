#include "request_body.h"

#include <algorithm>
#include <new>

namespace request_body {

namespace {

constexpr size_t FIRST_CAPACITY = size_t{64} << 10;  // most bodies are far smaller
constexpr size_t CHUNK = size_t{1} << 20;            // the most one read asks for

// Room for at least one more byte besides the slack. A body that outgrows its
// first small buffer gets one with room for the largest body it may have:
// only the pages written are ever taken, so the body is copied at most once,
// 64 KiB of it, and its fresh pages are exactly those it fills (on huge pages,
// as every large block). Where the system refuses so much address space the
// buffer doubles instead.
void make_room(std::string& body, size_t limit) {
  if (body.capacity() - body.size() > SLACK) return;
  std::string grown;
  size_t doubled = std::max(body.capacity() * 2, FIRST_CAPACITY);
  size_t largest = limit < body.max_size() - SLACK ? limit + SLACK : body.max_size();
  try {
    grown.reserve(body.capacity() < FIRST_CAPACITY ? doubled : std::max(doubled, largest));
  } catch (const std::bad_alloc&) {
    grown.reserve(doubled);
  }
  grown.append(body);
  body = std::move(grown);
}

}  // namespace

Read read(GInputStream* stream, size_t limit) {
  Read out;
  std::string& body = out.body;
  if (!stream) return out;
  for (;;) {
    make_room(body, limit);
    size_t had = body.size();
    // Within the capacity, so the buffer stays where it is; the zeroed room
    // is bounded, so that short reads do not clear the same bytes again and again.
    size_t room = std::min({CHUNK, body.capacity() - SLACK - had, limit + 1 - had});
    body.resize(had + room);
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, body.data() + had, room, nullptr, &error);
    if (n < 0) {
      Read failed{Read::Kind::Failed, {}, error ? error->message : "the stream failed"};
      g_clear_error(&error);
      return failed;
    }
    body.resize(had + static_cast<size_t>(n));
    if (n == 0) return out;
    if (body.size() > limit) return {Read::Kind::TooLarge, {}, {}};
  }
}

}  // namespace request_body
