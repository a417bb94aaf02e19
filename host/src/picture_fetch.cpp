#include "picture_fetch.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "link_url.h"

namespace picture_fetch {
namespace {

using Result = Outcome<std::string>;

constexpr size_t READ_CHUNK = 256 * 1024;

Result fail(std::string_view reason) { return Result::failure(std::string(reason)); }

// Cancels the fetch when its time is up. Synchronous calls stop at a
// cancellation, so the worker thread never waits past the limit for a server.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::milliseconds limit)
      : watch_([this, cancellable, limit] {
          std::unique_lock lock(mutex_);
          if (!over_.wait_for(lock, limit, [this] { return finished_; })) {
            expired_ = true;
            g_cancellable_cancel(cancellable);
          }
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    over_.notify_one();
    watch_.join();
  }
  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable over_;
  bool finished_ = false;
  bool expired_ = false;
  std::thread watch_;  // last: it starts once the rest exists
};

// The address normalised, when it is http or https without credentials.
std::optional<std::string> web_address(std::string_view text) {
  auto web = link_url::parse_web(text);
  if (!web || web->has_credentials) return std::nullopt;
  return web->text;
}

bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result read_body(GInputStream* stream, SoupMessage* message, size_t limit, GCancellable* cancellable) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      static_cast<guint64>(soup_message_headers_get_content_length(headers)) > limit)
    return fail(TOO_LARGE);
  std::string body;
  for (;;) {
    // One byte past the limit tells a body that is too large.
    size_t room = std::min(READ_CHUNK, limit + 1 - body.size());
    size_t filled = body.size();
    body.resize(filled + room);
    g_autoptr(GError) error = nullptr;
    gssize n = g_input_stream_read(stream, body.data() + filled, room, cancellable, &error);
    if (n < 0) return fail(UNREACHABLE);
    body.resize(filled + static_cast<size_t>(n));
    if (n == 0) break;
    if (body.size() > limit) return fail(TOO_LARGE);
  }
  if (body.empty()) return fail(EMPTY);
  return body;
}

Result fetch_following(SoupSession* session, std::string address, const picture_limits::Limits& limits,
                       GCancellable* cancellable) {
  for (int redirects = 0;; redirects++) {
    g_autoptr(GUri) uri = g_uri_parse(address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri) return fail(NOT_A_WEB_ADDRESS);
    g_autoptr(SoupMessage) message = soup_message_new_from_uri("GET", uri);
    if (!message) return fail(NOT_A_WEB_ADDRESS);
    // Each step is checked as the first was, so a redirection cannot lead
    // elsewhere than to the web.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_append(soup_message_get_request_headers(message), "Accept",
                                "image/avif,image/webp,image/svg+xml,image/*;q=0.8,*/*;q=0.5");
    g_autoptr(GError) error = nullptr;
    g_autoptr(GInputStream) stream = soup_session_send(session, message, cancellable, &error);
    if (!stream) return fail(UNREACHABLE);
    guint status = soup_message_get_status(message);
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (is_redirect(status) && location) {
      if (redirects == MAX_REDIRECTS) return fail(TOO_MANY_REDIRECTS);
      g_autoptr(GUri) next = g_uri_parse_relative(uri, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
      if (!next) return fail(NOT_A_WEB_ADDRESS);
      g_autofree char* text = g_uri_to_string(next);
      auto checked = web_address(text);
      if (!checked) return fail(NOT_A_WEB_ADDRESS);
      address = std::move(*checked);
      continue;
    }
    if (status < 200 || status > 299) return fail(NOT_SUCCESSFUL);
    return read_body(stream, message, limits.web_bytes, cancellable);
  }
}

}  // namespace

Result fetch(std::string_view url, const picture_limits::Limits& limits) {
  auto address = web_address(url);
  if (!address) return fail(NOT_A_WEB_ADDRESS);
  // A session of its own, with no cookie jar, and no authentication, so a
  // server's challenge is only a failed status.
  g_autoptr(SoupSession) session = soup_session_new();
  soup_session_remove_feature_by_type(session, SOUP_TYPE_AUTH_MANAGER);
  soup_session_set_user_agent(session, "Kelvaris");
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  Deadline deadline(cancellable, std::chrono::milliseconds(limits.web_time_ms));
  Result result = fetch_following(session, std::move(*address), limits, cancellable);
  if (!result.ok() && deadline.expired()) return fail(TIMED_OUT);
  return result;
}

}  // namespace picture_fetch
