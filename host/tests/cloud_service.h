#pragma once
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.h"
#include "dispatcher.h"
#include "network.h"

// The test cloud service (tests/cloud-service), run by node for one test and
// stopped with it. Tests arm its answers through its control routes.
class CloudService {
 public:
  CloudService() {
    std::string script = std::string(KELVARIS_SOURCE_DIR) + "/tests/cloud-service/server.mjs";
    const char* argv[] = {"node", script.c_str(), nullptr};
    int in = -1, out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid_,
                                  &in, &out, nullptr, &error)) {
      ADD_FAILURE() << "cannot start the test service: " << error->message;
      g_error_free(error);
      return;
    }
    stdin_ = in;
    FILE* lines = fdopen(out, "r");
    char buf[4096] = {};
    if (!std::fgets(buf, sizeof buf, lines)) ADD_FAILURE() << "the test service did not start";
    std::fclose(lines);
    auto info = nlohmann::json::parse(buf, nullptr, false);
    if (!info.is_object()) return;
    url = info["url"];
    ca_file = info["caFile"];
    port = info["port"];
    control_ = soup_session_new();
    GTlsDatabase* db = g_tls_file_database_new(ca_file.c_str(), nullptr);
    soup_session_set_tls_database(control_, db);
    g_object_unref(db);
  }

  ~CloudService() {
    if (control_) g_object_unref(control_);
    if (stdin_ >= 0) close(stdin_);  // the service stops when its input closes
    if (pid_) {
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
  }

  std::string url, ca_file;
  int port = 0;

  // One control call; answers the parsed JSON reply (null for none).
  nlohmann::json control(const char* method, const std::string& route, const nlohmann::json& body = nullptr) {
    SoupMessage* msg = soup_message_new(method, (url + "/control/" + route).c_str());
    if (!body.is_null()) {
      std::string text = body.dump();
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
      g_bytes_unref(bytes);
    }
    GBytes* reply = soup_session_send_and_read(control_, msg, nullptr, nullptr);
    g_object_unref(msg);
    if (!reply) {
      ADD_FAILURE() << "control call " << route << " failed";
      return nullptr;
    }
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(reply, &size));
    auto value = nlohmann::json::parse(std::string(data, size), nullptr, false);
    g_bytes_unref(reply);
    return value.is_discarded() ? nlohmann::json(nullptr) : value;
  }

  // Arms one scripted answer for the next request to `path`.
  void script(const std::string& path, const nlohmann::json& reply) {
    control("POST", "script", {{"path", path}, {"reply", reply}});
  }

  nlohmann::json requests() { return control("GET", "requests"); }

  // Time-outs far above any answer's, so a busy machine cannot make a request
  // fail; tests of the time-outs pass their own.
  network::Services services(unsigned login_ms = 180000, unsigned telemetry_ms = 180000) const {
    return {{url, login_ms}, {url, telemetry_ms}, ca_file};
  }

 private:
  GPid pid_ = 0;
  int stdin_ = -1;
  SoupSession* control_ = nullptr;
};

// service_request through the command table's row against `services`.
// Nothing may take a worker: the request waits on the main loop.
struct ServiceDispatcher {
  struct NoWorkers : dispatcher::Runtime {
    void spawn_blocking(std::function<void()>) override { ADD_FAILURE() << "no worker may be used"; }
    void post_to_main(std::function<void()> task) override { task(); }
  } runtime;
  network::Services services;
  dispatcher::Dispatcher dispatcher{runtime, {nullptr, nullptr, &services}, commands::table()};

  explicit ServiceDispatcher(network::Services s) : services(std::move(s)) {}

  void start(const nlohmann::json& args, dispatcher::Responder done) {
    dispatcher.dispatch("service_request", args.dump(), std::move(done));
  }
};

// One call, waited for on the main loop.
inline dispatcher::Reply service_request(const network::Services& services, const nlohmann::json& args) {
  ServiceDispatcher d(services);
  std::optional<dispatcher::Reply> reply;
  d.start(args, [&](dispatcher::Reply r) { reply = std::move(r); });
  while (!reply) g_main_context_iteration(nullptr, TRUE);
  return *reply;
}
