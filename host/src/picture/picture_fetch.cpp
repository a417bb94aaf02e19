#include "picture_fetch.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <optional>

#include "link_url.h"

namespace picture_fetch {

using Result = Outcome<std::string>;

namespace {

constexpr size_t READ_CHUNK = 256 * 1024;

Result fail(std::string_view reason) { return Result::failure(std::string(reason)); }

// The address normalised, when it is http or https without credentials.
std::optional<std::string> web_address(std::string_view text) {
  auto web = link_url::parse_web(text);
  if (!web || web->has_credentials) return std::nullopt;
  return web->text;
}

bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// The steps of one fetch. While a step is under way its callback holds the
// state, so a fetch called off (the owner gone) ends there.
struct State {
  Fetch* owner = nullptr;  // nothing once called off
  Done done;
  size_t limit = 0;
  std::string address;
  int redirects = 0;
  int most_redirects = 0;
  bool expired = false;
  SoupSession* session = nullptr;
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  GSource* timer = nullptr;
  std::string body;
  size_t filled = 0;

  ~State() {
    if (timer) {
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    g_clear_object(&stream);
    g_clear_object(&message);
    g_clear_object(&session);
    g_object_unref(cancellable);
  }

  // Answers unless called off, and goes.
  void finish(Result result) {
    Done answer = std::move(done);
    if (owner) owner->state_ = nullptr;
    bool called_off = !owner;
    delete this;
    if (!called_off) answer(std::move(result));
  }
  // A step ended in failure: the deadline's reason when it was up.
  void fail_step(std::string_view reason) { finish(fail(expired ? TIMED_OUT : reason)); }

  void send();
  void read_more();
  static void on_head(GObject* source, GAsyncResult* result, gpointer data);
  static void on_read(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean on_deadline(gpointer data);
};

void State::send() {
  g_autoptr(GUri) uri = g_uri_parse(address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri) return fail_step(NOT_A_WEB_ADDRESS);
  g_clear_object(&message);
  message = soup_message_new_from_uri("GET", uri);
  if (!message) return fail_step(NOT_A_WEB_ADDRESS);
  // Each step is checked as the first was, so a redirection cannot lead
  // elsewhere than to the web.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  soup_message_headers_append(soup_message_get_request_headers(message), "Accept",
                              "image/avif,image/webp,image/svg+xml,image/*;q=0.8,*/*;q=0.5");
  soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable, on_head, this);
}

void State::on_head(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<State*>(data);
  g_autoptr(GError) error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!state->owner) {
    g_clear_object(&stream);
    return state->finish(fail(UNREACHABLE));
  }
  if (!stream) return state->fail_step(UNREACHABLE);
  g_clear_object(&state->stream);
  state->stream = stream;
  SoupMessage* message = state->message;
  guint status = soup_message_get_status(message);
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  const char* location = soup_message_headers_get_one(headers, "Location");
  if (is_redirect(status) && location) {
    if (state->redirects >= state->most_redirects) return state->fail_step(TOO_MANY_REDIRECTS);
    g_autoptr(GUri) uri = g_uri_parse(state->address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    g_autoptr(GUri) next =
        uri ? g_uri_parse_relative(uri, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr) : nullptr;
    if (!next) return state->fail_step(NOT_A_WEB_ADDRESS);
    g_autofree char* text = g_uri_to_string(next);
    auto checked = web_address(text);
    if (!checked) return state->fail_step(NOT_A_WEB_ADDRESS);
    state->address = std::move(*checked);
    state->redirects++;
    // The redirection's own body is not read; its stream goes with it.
    g_clear_object(&state->stream);
    return state->send();
  }
  if (status < 200 || status > 299) return state->fail_step(NOT_SUCCESSFUL);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      static_cast<guint64>(soup_message_headers_get_content_length(headers)) > state->limit)
    return state->fail_step(TOO_LARGE);
  state->read_more();
}

void State::read_more() {
  // One byte past the limit tells a body that is too large.
  size_t room = std::min(READ_CHUNK, limit + 1 - body.size());
  filled = body.size();
  body.resize(filled + room);
  g_input_stream_read_async(stream, body.data() + filled, room, G_PRIORITY_DEFAULT, cancellable, on_read, this);
}

void State::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<State*>(data);
  g_autoptr(GError) error = nullptr;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (!state->owner || n < 0) return state->fail_step(UNREACHABLE);
  state->body.resize(state->filled + static_cast<size_t>(n));
  if (n == 0) {
    if (state->body.empty()) return state->fail_step(EMPTY);
    return state->finish(std::move(state->body));
  }
  if (state->body.size() > state->limit) return state->fail_step(TOO_LARGE);
  state->read_more();
}

gboolean State::on_deadline(gpointer data) {
  auto* state = static_cast<State*>(data);
  state->expired = true;
  // The step under way fails as cancelled, and answers.
  g_cancellable_cancel(state->cancellable);
  return G_SOURCE_REMOVE;
}

Fetch::Fetch(std::string_view url, const picture_limits::Limits& limits, Done done) {
  auto address = web_address(url);
  if (address && !g_uri_is_valid(address->c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr))
    address.reset();
  auto* state = new State;
  state_ = state;
  state->owner = this;
  state->done = std::move(done);
  state->limit = limits.web_bytes;
  state->most_redirects = limits.web_redirects;
  // A session of its own, with no cookie jar, and no authentication, so a
  // server's challenge is only a failed status.
  state->session = soup_session_new();
  soup_session_remove_feature_by_type(state->session, SOUP_TYPE_AUTH_MANAGER);
  soup_session_set_user_agent(state->session, "Kelvaris");
  state->timer = g_timeout_source_new(static_cast<guint>(std::max(limits.web_time_ms, 0)));
  g_source_set_callback(state->timer, State::on_deadline, state, nullptr);
  g_source_attach(state->timer, g_main_context_get_thread_default());
  if (address) state->address = std::move(*address);
  // The first step starts from the main context, so that no outcome, a
  // refused address included, is answered before the Fetch exists.
  GSource* first = g_idle_source_new();
  g_source_set_callback(
      first, [](gpointer data) -> gboolean {
        auto* state = static_cast<State*>(data);
        if (!state->owner) state->finish(fail(UNREACHABLE));
        else if (state->address.empty()) state->finish(fail(NOT_A_WEB_ADDRESS));
        else state->send();
        return G_SOURCE_REMOVE;
      },
      state, nullptr);
  g_source_attach(first, g_main_context_get_thread_default());
  g_source_unref(first);
}

Fetch::~Fetch() {
  if (!state_) return;
  state_->owner = nullptr;
  g_cancellable_cancel(state_->cancellable);
}

}  // namespace picture_fetch
