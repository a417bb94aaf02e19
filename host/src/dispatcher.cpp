#include "dispatcher.h"

#include <exception>

namespace dispatcher {
namespace {

using json = nlohmann::json;
using enum ArgType;
using enum RunMode;

const char* type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::number_float: return "floating point";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    default: return "value";
  }
}

std::string describe(const json& v) {
  if (v.is_string()) return std::string("string ") + v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (v.is_number() || v.is_boolean()) return std::string(type_name(v)) + " `" + v.dump() + "`";
  return type_name(v);
}

// The JSON reader's account of a mismatch, or nothing when the value fits.
std::optional<std::string> type_problem(const json& v, ArgType type) {
  switch (type) {
    case Any: return std::nullopt;
    case Text:
      if (v.is_string()) return std::nullopt;
      return "invalid type: " + describe(v) + ", expected a string";
    case Boolean:
      if (v.is_boolean()) return std::nullopt;
      return "invalid type: " + describe(v) + ", expected a boolean";
    case TextList:
      if (!v.is_array()) return "invalid type: " + describe(v) + ", expected a sequence";
      for (const json& e : v)
        if (!e.is_string()) return "invalid type: " + describe(e) + ", expected a string";
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<CommandSpec>& COMMANDS() {
  static const std::vector<CommandSpec> table = {
      {"open_project", {{"language", Text, false}}, Pool},
      {"open_recent_project", {{"path", Text, true}}, Pool},
      {"save_project", {{"path", Text, true}, {"contents", Text, true}}, Pool},
      {"save_project_as", {{"contents", Text, true}, {"filename", Text, true}, {"language", Text, false}}, Pool},
      {"save_canvas_png", {}, Pool, true},
      {"automation_finish", {{"requestId", Text, true}, {"result", Any, true}}, Pool},
      {"automation_next", {}, Pool},
      {"automation_ready", {}, Inline},
      {"open_comment_link", {{"target", Text, true}, {"projectPath", Text, false}}, Pool},
      {"read_image_path", {{"target", Text, true}, {"projectPath", Text, false}}, Pool},
      {"choose_image_path", {{"language", Text, false}}, Pool},
      {"library_edit",
       {{"action", Text, true},
        {"path", Text, true},
        {"destination", Text, false},
        {"contents", Text, false},
        {"skipExisting", Boolean, false}},
       Pool},
      {"library_cache_account", {{"key", Text, true}, {"contents", Text, true}}, Pool},
      {"library_list", {}, Pool},
      {"telemetry_remove", {{"ids", TextList, true}}, Pool},
      {"telemetry_put", {{"event", Any, true}}, Pool},
      {"telemetry_list", {}, Pool},
      {"service_request",
       {{"service", Text, true},
        {"path", Text, true},
        {"method", Text, true},
        {"body", Text, false},
        {"token", Text, false}},
       Async},
  };
  return table;
}

std::optional<std::string> extract_args(const CommandSpec& spec, std::string_view body, json& args) {
  args = json::object();
  if (spec.raw_body || spec.params.empty()) return std::nullopt;
  json given = json::object();
  if (!body.empty()) {
    try {
      given = json::parse(body.begin(), body.end());
    } catch (const json::exception& e) {
      return std::string("invalid args for command `") + spec.name + "`: " + e.what();
    }
  }
  if (given.is_null()) given = json::object();
  if (!given.is_object())
    return std::string("invalid args for command `") + spec.name + "`: invalid type: " + describe(given) +
           ", expected a map";
  for (const ParamSpec& p : spec.params) {
    auto it = given.find(p.key);
    bool absent = it == given.end() || (!p.required && it->is_null());
    if (absent) {
      if (p.required) return std::string("command ") + spec.name + " missing required key " + p.key;
      continue;
    }
    if (auto problem = type_problem(*it, p.type))
      return std::string("invalid args `") + p.key + "` for command `" + spec.name + "`: " + *problem;
    args[p.key] = *it;
  }
  return std::nullopt;
}

Dispatcher::Dispatcher(Runtime& runtime, Injected injected) : runtime_(runtime), injected_(injected) {
  // Until its owner installs a body, a command says so instead of pretending to work.
  for (const CommandSpec& spec : COMMANDS()) {
    std::string name = spec.name;
    handlers_[name] = [name](const Call&) {
      return Reply::fail("Command " + name + " is not available in this version of Kelvaris");
    };
  }
}

void Dispatcher::set_handler(std::string_view name, Handler handler) {
  auto it = handlers_.find(name);
  if (it != handlers_.end()) it->second = std::move(handler);
}

void Dispatcher::set_async_handler(std::string_view name, AsyncHandler handler) {
  async_handlers_[std::string(name)] = std::move(handler);
}

void Dispatcher::dispatch(std::string_view name, std::string body, Responder respond) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& s : COMMANDS())
    if (name == s.name) spec = &s;
  if (!spec) {
    respond(Reply::fail("Command " + std::string(name) + " not found"));
    return;
  }
  Call call{spec, json::object(), {}, injected_};
  if (auto error = extract_args(*spec, body, call.args)) {
    respond(Reply::fail(*error));
    return;
  }
  if (spec->raw_body) call.body = std::move(body);

  if (auto async = async_handlers_.find(spec->name); spec->mode == Async && async != async_handlers_.end()) {
    try {
      async->second(call, respond);
    } catch (const std::exception& e) {
      respond(Reply::fail(std::string("command task failed: ") + e.what()));
    }
    return;
  }
  Handler handler = handlers_.find(spec->name)->second;
  auto run = [handler, call]() -> Reply {
    try {
      return handler(call);
    } catch (const std::exception& e) {
      return Reply::fail(std::string("command task failed: ") + e.what());
    } catch (...) {
      return Reply::fail("command task failed");
    }
  };
  if (spec->mode == Inline) {
    respond(run());
    return;
  }
  runtime_.spawn_blocking([this, run, respond = std::move(respond)]() mutable {
    Reply reply = run();
    runtime_.post_to_main([respond = std::move(respond), reply = std::move(reply)]() mutable {
      respond(std::move(reply));
    });
  });
}

}  // namespace dispatcher
