#include "network.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "utf8.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace network {

Services built_in_services() {
#ifdef KELVARIS_TEST_SERVICES
  // Test variant: both services are the loopback test service, whose port and
  // certificate authority the test names when it starts the program.
  std::string port = g_getenv("KELVARIS_TEST_SERVICE_PORT") ? g_getenv("KELVARIS_TEST_SERVICE_PORT") : "";
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) port = "443";
  std::string origin = "https://127.0.0.1:" + port;
  const char* ca = g_getenv("KELVARIS_TEST_CA");
  return {{origin, 45000}, {origin, 5000}, ca ? ca : ""};
#else
  return {{KELVARIS_CLOUD_SERVICE_URL, 45000}, {KELVARIS_TELEMETRY_SERVICE_URL, 5000}, ""};
#endif
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(g_ascii_tolower(c));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A "." or ".." segment, also once decoded (a server that decodes "%2F" before
// routing sees the pieces between the decoded slashes as segments).
bool has_dot_segment(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string decoded = percent_decode(path.substr(start, end - start));
    size_t piece = 0;
    while (piece <= decoded.size()) {
      size_t stop = std::min(decoded.find_first_of("/\\", piece), decoded.size());
      std::string_view part = std::string_view(decoded).substr(piece, stop - piece);
      if (part == "." || part == "..") return true;
      piece = stop + 1;
    }
    start = end + 1;
  }
  return false;
}

// Only visible ASCII goes into the request line or a header value.
bool visible_ascii(std::string_view text, bool allow_space) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b > 0x20 && b < 0x7F) || (allow_space && b == 0x20);
  });
}

constexpr size_t READ_CHUNK = 256 * 1024;

// A reference held on a GObject kept beyond one function (g_autoptr owns locals).
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// One call in flight. Owns its client, message and reply; deletes itself
// once it has answered.
struct Exchange {
  dispatcher::Responder done;
  Owned<SoupSession> session;
  Owned<SoupMessage> message;
  Owned<GCancellable> cancellable{g_cancellable_new()};
  Owned<GInputStream> stream;
  guint timer = 0;
  int status = 0;
  json retry_after = nullptr;
  std::string body;
  size_t filled = 0;

  ~Exchange() {
    if (timer) g_source_remove(timer);
    // An answer may come before the body was read to its end (a reply too
    // large): stop whatever is still under way for this message, then let go.
    g_cancellable_cancel(cancellable.get());
  }

  void answer(Reply reply) {
    auto respond = std::move(done);
    delete this;
    respond(std::move(reply));
  }
  void fail(const char* code) { answer(Reply::fail(code)); }
};

std::optional<std::string> first_retry_after(SoupMessageHeaders* headers) {
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value))
    if (g_ascii_strcasecmp(name, "Retry-After") == 0) return usable_retry_after(value);
  return std::nullopt;
}

void read_more(Exchange* ex);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* ex = static_cast<Exchange*>(data);
  g_autoptr(GError) error = nullptr;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (n < 0) {
    ex->fail("INVALID_RESPONSE");
    return;
  }
  ex->body.resize(ex->filled + static_cast<size_t>(n));
  if (n == 0) {
    ex->answer(Reply::json({{"status", ex->status}, {"body", utf8::decode_lossy(ex->body)}, {"retryAfter", ex->retry_after}}));
    return;
  }
  // A body without an announced length stops at the same limit.
  if (ex->body.size() > MAX_BODY_BYTES) {
    ex->fail("RESPONSE_TOO_LARGE");
    return;
  }
  read_more(ex);
}

void read_more(Exchange* ex) {
  // Whole chunks only (the chunked decoder cannot read into a tiny buffer); the
  // size check after each one bounds memory to the limit plus one chunk.
  ex->filled = ex->body.size();
  ex->body.resize(ex->filled + READ_CHUNK);
  g_input_stream_read_async(ex->stream.get(), ex->body.data() + ex->filled, READ_CHUNK, G_PRIORITY_DEFAULT,
                            ex->cancellable.get(), on_read, ex);
}

void on_head(GObject* source, GAsyncResult* result, gpointer data) {
  auto* ex = static_cast<Exchange*>(data);
  g_autoptr(GError) error = nullptr;
  ex->stream.reset(soup_session_send_finish(SOUP_SESSION(source), result, &error));
  if (!ex->stream) {
    ex->fail("SERVER_UNREACHABLE");
    return;
  }
  ex->status = static_cast<int>(soup_message_get_status(ex->message.get()));
  SoupMessageHeaders* headers = soup_message_get_response_headers(ex->message.get());
  if (auto value = first_retry_after(headers)) ex->retry_after = *value;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    auto announced = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    if (announced > MAX_BODY_BYTES) {
      ex->fail("RESPONSE_TOO_LARGE");
      return;
    }
    ex->body.reserve(announced + READ_CHUNK);
  }
  read_more(ex);
}

gboolean on_timeout(gpointer data) {
  auto* ex = static_cast<Exchange*>(data);
  ex->timer = 0;
  // The pending step fails as cancelled: before the head that is
  // SERVER_UNREACHABLE, while reading the body INVALID_RESPONSE.
  g_cancellable_cancel(ex->cancellable.get());
  return G_SOURCE_REMOVE;
}

// A client for this one call: nothing decoded behind the size check, and only
// the given authorities trusted when there are any.
SoupSession* new_client(const Services& services) {
  if (!g_tls_backend_supports_tls(g_tls_backend_get_default())) return nullptr;
  g_autoptr(SoupSession) session = soup_session_new();
  if (!session) return nullptr;
  soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
  if (!services.trusted_ca_file.empty()) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GTlsDatabase) database = g_tls_file_database_new(services.trusted_ca_file.c_str(), &error);
    if (!database) return nullptr;
    soup_session_set_tls_database(session, database);
  }
  return static_cast<SoupSession*>(g_steal_pointer(&session));
}

}  // namespace

bool route_allowed(std::string_view path) {
  if (!path.starts_with("/api/")) return false;
  if (path.find("://") != std::string_view::npos) return false;
  if (path.find_first_of("\n\r\\") != std::string_view::npos) return false;
  return !has_dot_segment(path);
}

std::optional<std::string> usable_retry_after(std::string_view value) {
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return std::nullopt;
  }
  return std::string(value);
}

void service_request(const Services& services, const dispatcher::Call& call, dispatcher::Responder done) {
  std::string name = call.text("service");
  const Service* service = name == "login" ? &services.login : name == "telemetry" ? &services.telemetry : nullptr;
  if (!service) return done(Reply::fail("INVALID_SERVICE"));
  std::string path = call.text("path");
  if (!route_allowed(path)) return done(Reply::fail("INVALID_ROUTE"));
  std::string method = call.text("method");
  if (method != "GET" && method != "PUT" && method != "POST" && method != "DELETE")
    return done(Reply::fail("INVALID_METHOD"));

  SoupSession* session = new_client(services);
  if (!session) return done(Reply::fail("NETWORK_INIT_FAILED"));
  auto* ex = new Exchange;
  ex->done = std::move(done);
  ex->session.reset(session);

  // Refused before anything is sent, like a value the HTTP layer will not carry:
  // a path that would break the request line, a token that would break its header.
  std::string token = call.has("token") ? call.text("token") : "";
  if (!visible_ascii(path, false) || !visible_ascii(token, true)) return ex->fail("SERVER_UNREACHABLE");
  std::string url = service->base_url + path;
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri) return ex->fail("SERVER_UNREACHABLE");
  ex->message.reset(soup_message_new_from_uri(method.c_str(), uri));
  if (!ex->message) return ex->fail("SERVER_UNREACHABLE");
  soup_message_add_flags(ex->message.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(ex->message.get());
  soup_message_headers_append(headers, "Accept", "application/json");
  if (call.has("token")) soup_message_headers_append(headers, "Authorization", ("Bearer " + token).c_str());
  if (call.has("body")) {
    const std::string& body = call.text("body");
    g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(ex->message.get(), "application/json", bytes);
  }

  ex->timer = g_timeout_add(service->timeout_ms, on_timeout, ex);
  soup_session_send_async(ex->session.get(), ex->message.get(), G_PRIORITY_DEFAULT, ex->cancellable.get(), on_head, ex);
}

}  // namespace network
