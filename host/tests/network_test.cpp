#include "network.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

#include "cloud_service.h"
#include "command_support.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace {

json get(const std::string& path) { return {{"service", "login"}, {"path", path}, {"method", "GET"}}; }

std::string error_of(const Reply& r) { return r.kind == Reply::Kind::Error ? r.error : "(answered " + r.value.dump() + ")"; }

// Nothing listens here: a request that got past the checks fails as unreachable.
const network::Services NOWHERE{{"https://127.0.0.1:9", 2000}, {"https://127.0.0.1:9", 2000}, ""};

// Every log line of any domain and level, kept while this lives.
class LogLines {
 public:
  LogLines() : previous_(g_log_set_default_handler(keep, this)) {}
  ~LogLines() { g_log_set_default_handler(previous_, nullptr); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::string text() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

 private:
  static void keep(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<LogLines*>(self)->lines_.push_back(message);
  }
  std::vector<std::string> lines_;
  GLogFunc previous_;
};

}  // namespace

// Shared with the front end's tests, whose column is `browser`: each path is
// sent, or refused before anything leaves the program.
TEST(NetworkRoute, AgreesWithTheFrontEndOnTheSharedPaths) {
  std::ifstream file(KELVARIS_SOURCE_DIR "/tests/fixtures/service_routes.json");
  json fixture = json::parse(file);
  CloudService service;
  for (const json& row : fixture.at("routes")) {
    const std::string path = row.at("path");
    const std::string result = row.contains("host") ? row.at("host") : row.at("result");
    EXPECT_EQ(network::route_allowed(path), result != "INVALID_ROUTE") << row.dump();
    service.control("DELETE", "requests");
    Reply r = service_request(service.services(), get(path));
    json seen = service.requests();
    if (result == "sent") {
      EXPECT_EQ(r.kind, Reply::Kind::Json) << row.dump() << ": " << r.error;
      EXPECT_EQ(seen.size(), 1u) << row.dump();
      if (!seen.empty()) EXPECT_TRUE(seen[0].at("path").get<std::string>().starts_with("/api/")) << seen[0].dump();
    } else {
      EXPECT_EQ(error_of(r), result) << row.dump();
      EXPECT_EQ(seen, json::array()) << row.dump();
    }
  }
}

TEST(NetworkRoute, RetryAfterBytes) {
  EXPECT_EQ(network::usable_retry_after("120"), "120");
  EXPECT_EQ(network::usable_retry_after(" 120\t"), " 120\t");
  EXPECT_EQ(network::usable_retry_after(""), "");
  EXPECT_EQ(network::usable_retry_after("Wed, 21 Oct 2015 07:28:00 GMT"), "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_EQ(network::usable_retry_after("12\xC3\xA9"), std::nullopt);
  EXPECT_EQ(network::usable_retry_after("1\x7F"), std::nullopt);
  EXPECT_EQ(network::usable_retry_after(std::string("1\0", 2)), std::nullopt);
}

// The checks run in order, and the first failing one decides; refused calls send nothing.
TEST(NetworkRequest, RefusalsInOrder) {
  struct Case {
    json args;
    const char* code;
  };
  const Case cases[] = {
      {{{"service", "Login"}, {"path", "/nope"}, {"method", "get"}}, "INVALID_SERVICE"},
      {{{"service", ""}, {"path", "/api/x"}, {"method", "GET"}}, "INVALID_SERVICE"},
      {{{"service", "login"}, {"path", "/api"}, {"method", "get"}}, "INVALID_ROUTE"},
      {{{"service", "telemetry"}, {"path", "/api/%2e%2e/events"}, {"method", "POST"}}, "INVALID_ROUTE"},
      {{{"service", "login"}, {"path", "/api/x"}, {"method", "get"}}, "INVALID_METHOD"},
      {{{"service", "login"}, {"path", "/api/x"}, {"method", "PATCH"}}, "INVALID_METHOD"},
      {{{"service", "login"}, {"path", "/api/x"}, {"method", "HEAD"}}, "INVALID_METHOD"},
      // A token that would break its header line never reaches it.
      {{{"service", "login"}, {"path", "/api/x"}, {"method", "GET"}, {"token", "abc\r\nX-Injected: 1"}}, "SERVER_UNREACHABLE"},
      // A NUL never gets past the command frame.
      {{{"service", "login"}, {"path", "/api/x"}, {"method", "GET"}, {"token", std::string("abc\0def", 7)}},
       "invalid args `token` for command `service_request`: invalid value: a text with a NUL character, expected a "
       "text without NUL characters"},
      {{{"service", "login"}, {"path", "/api/x"}, {"method", "GET"}, {"token", "t\xC3\xA9"}}, "SERVER_UNREACHABLE"},
      {{{"service", "login"}, {"path", "/api/x"}, {"method", "GET"}, {"token", "tab\there"}}, "SERVER_UNREACHABLE"},
      // Nor does a path that would break the request line.
      {{{"service", "login"}, {"path", "/api/a b"}, {"method", "GET"}}, "SERVER_UNREACHABLE"},
      {{{"service", "login"}, {"path", "/api/\xC3\xA9"}, {"method", "GET"}}, "SERVER_UNREACHABLE"},
  };
  CloudService service;
  for (const Case& c : cases) EXPECT_EQ(error_of(service_request(service.services(), c.args)), c.code) << c.args.dump();
  EXPECT_EQ(service.requests(), json::array());
}

TEST(NetworkRequest, ClientAndTransportFailures) {
  CloudService service;
  network::Services untrusted = service.services();
  untrusted.trusted_ca_file.clear();  // the system's roots do not know the test authority
  network::Services broken = service.services();
  broken.trusted_ca_file = "/nonexistent/ca.pem";
  EXPECT_EQ(error_of(service_request(untrusted, get("/api/session"))), "SERVER_UNREACHABLE");
  EXPECT_EQ(error_of(service_request(broken, get("/api/session"))), "NETWORK_INIT_FAILED");
  EXPECT_EQ(error_of(service_request(NOWHERE, get("/api/session"))), "SERVER_UNREACHABLE");
  EXPECT_EQ(service.requests(), json::array());
}

// A failure is answered with its code and nothing else: no line logged by
// anyone (the libraries' own debug lines included) holds what the call
// carried, the token, the body or a secret in the path.
TEST(NetworkRequest, FailuresAnswerOnlyTheirCode) {
  CloudService service;
  service.script("/api/over", {{"length", network::MAX_BODY_BYTES + 1}});
  service.script("/api/late", {{"headDelayMs", 4000}, {"text", "late"}});
  network::Services broken = service.services();
  broken.trusted_ca_file = "/nonexistent/ca.pem";
  const std::string token = "s3cret-T0ken";
  const std::string body = R"({"password":"hunter2"})";
  struct Case {
    network::Services services;
    json args;
    const char* code;
  };
  const Case cases[] = {
      {service.services(), {{"service", "cloud"}, {"path", "/api/x"}, {"method", "GET"}}, "INVALID_SERVICE"},
      {service.services(), {{"service", "login"}, {"path", "/api/../x?key=hunter2"}, {"method", "GET"}}, "INVALID_ROUTE"},
      {service.services(), {{"service", "login"}, {"path", "/api/x"}, {"method", "hunter2"}}, "INVALID_METHOD"},
      {broken, {{"service", "login"}, {"path", "/api/x"}, {"method", "GET"}}, "NETWORK_INIT_FAILED"},
      {service.services(), {{"service", "login"}, {"path", "/api/x"}, {"method", "GET"}, {"token", token + "\r\n"}},
       "SERVER_UNREACHABLE"},
      {NOWHERE, {{"service", "login"}, {"path", "/api/x?key=hunter2"}, {"method", "POST"}}, "SERVER_UNREACHABLE"},
      {service.services(), {{"service", "login"}, {"path", "/api/over"}, {"method", "GET"}}, "RESPONSE_TOO_LARGE"},
      {service.services(1000, 1000), {{"service", "login"}, {"path", "/api/late"}, {"method", "GET"}},
       "SERVER_UNREACHABLE"},
  };
  for (const Case& c : cases) {
    json args = c.args;
    if (!args.contains("token")) args["token"] = token;
    args["body"] = body;
    LogLines lines;
    EXPECT_EQ(error_of(service_request(c.services, args)), c.code) << c.args.dump();
    std::string logged = lines.text();
    for (const char* secret : {"s3cret", "hunter2", "Bearer"}) EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
  }
}

// Exactly the program's headers reach the service; nothing asks for a compressed reply.
TEST(NetworkRequest, MethodsHeadersAndBodies) {
  CloudService service;
  struct Case {
    json args;
    std::optional<std::string> authorization, content_type, body;
  };
  const Case cases[] = {
      {{{"method", "GET"}, {"token", "t0k"}}, "Bearer t0k", std::nullopt, ""},
      {{{"method", "POST"}, {"body", R"({"a":1})"}}, std::nullopt, "application/json", R"({"a":1})"},
      {{{"method", "PUT"}, {"body", "é"}, {"token", nullptr}}, std::nullopt, "application/json", "é"},
      {{{"method", "DELETE"}, {"token", ""}}, "Bearer", std::nullopt, ""},
      {{{"method", "GET"}, {"body", ""}}, std::nullopt, "application/json", ""},
  };
  for (const Case& c : cases) {
    service.control("DELETE", "requests");
    json args = c.args;
    args["service"] = "login";
    args["path"] = "/api/echo?x=1";
    Reply r = service_request(service.services(), args);
    ASSERT_EQ(r.kind, Reply::Kind::Json) << r.error;
    EXPECT_EQ(r.value["status"], 404);
    json seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    const json& req = seen[0];
    EXPECT_EQ(req["method"], c.args["method"]);
    EXPECT_EQ(req["path"], "/api/echo?x=1");
    EXPECT_EQ(req["headers"]["accept"], "application/json");
    EXPECT_EQ(req["headers"].value("authorization", json()), c.authorization ? json(*c.authorization) : json()) << args.dump();
    EXPECT_EQ(req["headers"].value("content-type", json()), c.content_type ? json(*c.content_type) : json()) << args.dump();
    EXPECT_EQ(req["body"], *c.body);
    // Beside the program's own headers only HTTP's framing: no Accept-Encoding, no User-Agent.
    const std::set<std::string> allowed = {"accept", "authorization", "content-type", "content-length", "host", "connection"};
    for (const auto& [name, value] : req["headers"].items()) EXPECT_TRUE(allowed.contains(name)) << name;
  }
}

TEST(NetworkReply, StatusesAreRepliesNotErrors) {
  CloudService service;
  service.script("/api/moved", {{"status", 302}, {"headers", {{"Location", "/api/elsewhere"}}}, {"text", "moved"}});
  service.script("/api/empty", {{"status", 204}});
  service.script("/api/busy", {{"status", 503}, {"headers", {{"Retry-After", "120"}}}, {"text", "later"}});
  service.script("/api/packed", {{"headers", {{"Content-Encoding", "gzip"}}}, {"text", "not gzip at all"}});

  Reply moved = service_request(service.services(), get("/api/moved"));
  EXPECT_EQ(moved.value, (json{{"status", 302}, {"body", "moved"}, {"retryAfter", nullptr}}));
  EXPECT_EQ(service.requests().size(), 1u);  // the redirect was not followed
  EXPECT_EQ(service_request(service.services(), get("/api/empty")).value,
            (json{{"status", 204}, {"body", ""}, {"retryAfter", nullptr}}));
  EXPECT_EQ(service_request(service.services(), get("/api/busy")).value,
            (json{{"status", 503}, {"body", "later"}, {"retryAfter", "120"}}));
  EXPECT_EQ(service_request(service.services(), get("/api/packed")).value["body"], "not gzip at all");
}

TEST(NetworkReply, RetryAfterHeader) {
  CloudService service;
  struct Case {
    json headers;
    json expected;
  };
  const Case cases[] = {
      {json::object(), nullptr},
      {{{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, "Wed, 21 Oct 2015 07:28:00 GMT"},
      {{{"Retry-After", "1\t2"}}, "1\t2"},
      {{{"Retry-After", "  120 "}}, "120"},  // white space around a field value is not part of it, as in a browser
      {{{"Retry-After", ""}}, ""},
      {{{"Retry-After", "12\xC3\xA9"}}, nullptr},  // U+00E9 goes out as the single byte 0xE9
      {{{"Retry-After", {"7", "9"}}}, "7"},
  };
  for (const Case& c : cases) {
    service.script("/api/r", {{"status", 429}, {"headers", c.headers}});
    Reply r = service_request(service.services(), get("/api/r"));
    EXPECT_EQ(r.value["retryAfter"], c.expected) << c.headers.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

TEST(NetworkReply, BodiesDecodeAsUtf8WithReplacement) {
  CloudService service;
  struct Case {
    const char* hex;
    std::string body;
  };
  const Case cases[] = {
      {"61ff62", "a\xEF\xBF\xBD" "b"},
      {"f09f98", "\xEF\xBF\xBD"},             // a cut-off sequence is one replacement
      {"e282ac41", "\xE2\x82\xAC" "A"},       // valid text stays as it is
      {"c0af", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form is two
      {"6100620a", std::string("a\0b\n", 4)},
      // One leading byte-order mark is dropped, as a browser does, so that the
      // body still parses as JSON; a second one, or one further on, is text.
      {"efbbbf7b7d", "{}"},
      {"efbbbfefbbbf7b7d", "\xEF\xBB\xBF{}"},
      {"7befbbbf7d", "{\xEF\xBB\xBF}"},
      {"efbbbf", ""},
      {"efbb7b7d", "\xEF\xBF\xBD{}"},  // a cut-off mark is a cut-off sequence
  };
  for (const Case& c : cases) {
    service.script("/api/bytes", {{"hex", c.hex}});
    Reply r = service_request(service.services(), get("/api/bytes"));
    EXPECT_EQ(r.value["body"], c.body) << c.hex;
  }
}

TEST(NetworkReply, SizeLimit) {
  CloudService service;
  const std::uint64_t limit = network::MAX_BODY_BYTES;
  service.script("/api/exact", {{"size", limit}});
  Reply exact = service_request(service.services(), get("/api/exact"));
  ASSERT_EQ(exact.kind, Reply::Kind::Json) << exact.error;
  EXPECT_EQ(exact.value["body"].get_ref<const std::string&>().size(), limit);

  // An announced length one byte over the limit is refused without reading: the
  // service sends no body at all, so a client that waited for one would end in
  // the time-out, which reports an invalid response instead.
  service.script("/api/over", {{"length", limit + 1}});
  EXPECT_EQ(error_of(service_request(service.services(), get("/api/over"))), "RESPONSE_TOO_LARGE");

  service.script("/api/chunked", {{"size", limit}, {"length", "none"}});
  Reply chunked = service_request(service.services(), get("/api/chunked"));
  ASSERT_EQ(chunked.kind, Reply::Kind::Json) << chunked.error;
  EXPECT_EQ(chunked.value["body"].get_ref<const std::string&>().size(), limit);
  service.script("/api/endless", {{"size", limit + 1}, {"length", "none"}});
  EXPECT_EQ(error_of(service_request(service.services(), get("/api/endless"))), "RESPONSE_TOO_LARGE");
}

// One time-out covers the whole exchange: it fails as unreachable before the
// head and as an invalid response during the body, even when neither phase
// alone outlasts it. A client that waited out the delays would get the reply
// instead, so the codes show it gave up. The head comes four seconds before the
// time-out, so a busy machine cannot push it past; lateness only makes the rest
// later still.
TEST(NetworkReply, TimeOutsAndDroppedConnections) {
  CloudService service;
  network::Services quick = service.services(6000, 6000);
  struct Case {
    json reply;
    const char* code;
  };
  const Case cases[] = {
      {{{"headDelayMs", 15000}}, "SERVER_UNREACHABLE"},
      {{{"bodyDelayMs", 15000}, {"text", "late"}}, "INVALID_RESPONSE"},
      {{{"headDelayMs", 2000}, {"bodyDelayMs", 5000}, {"text", "late"}}, "INVALID_RESPONSE"},
      {{{"drop", "before-head"}}, "SERVER_UNREACHABLE"},
      {{{"drop", "during-body"}, {"size", 4096}}, "INVALID_RESPONSE"},
      {{{"length", 100}, {"text", "short"}}, "INVALID_RESPONSE"},
  };
  for (const Case& c : cases) {
    service.script("/api/slow", c.reply);
    EXPECT_EQ(error_of(service_request(quick, get("/api/slow"))), c.code) << c.reply.dump();
  }
  // Each service has its own time-out.
  service.script("/api/events", {{"headDelayMs", 3000}, {"json", {{"accepted", json::array()}}}});
  json upload = {{"service", "telemetry"}, {"path", "/api/events"}, {"method", "POST"}, {"body", "{}"}};
  EXPECT_EQ(error_of(service_request(service.services(10000, 1000), upload)), "SERVER_UNREACHABLE");
  service.script("/api/events", {{"headDelayMs", 3000}, {"json", {{"accepted", json::array()}}}});
  EXPECT_EQ(service_request(service.services(1000, 10000), upload).value["status"], 200);
}

// A slow request holds no thread: a second call answers while the first still waits.
TEST(NetworkRequest, CallsRunSideBySideOnTheMainLoop) {
  CloudService service;
  service.script("/api/slow", {{"headDelayMs", 1500}, {"text", "slow"}});
  ServiceDispatcher d(service.services());
  std::vector<std::string> order;
  d.start(get("/api/slow"), [&](Reply r) { order.push_back(r.value["body"]); });
  d.start(get("/api/session"), [&](Reply r) { order.push_back(r.value["body"]); });
  while (order.size() < 2) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(order[1], "slow");
}

TEST(NetworkRequest, RegisteredAsTheAsyncServiceRequestCommand) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("service_request", {{"service", "nope"}, {"path", "/api/x"}, {"method", "GET"}}).error,
            "INVALID_SERVICE");
  EXPECT_EQ(harness.call("service_request", {{"service", "login"}, {"path", "/api/x"}}).error,
            "command service_request missing required key method");
  EXPECT_EQ(harness.call("service_request", {{"service", "login"}, {"path", "/api/x"}, {"method", "GET"}, {"token", 7}}).error,
            "invalid args `token` for command `service_request`: invalid type: integer `7`, expected a string");
}
