#include "dispatcher.h"

#include <exception>
#include <memory>

#include "json_text.h"

namespace dispatcher {
namespace {

using json = nlohmann::json;
using enum ArgType;
using enum RunMode;
using enum Reach;
using json_text::LoneSurrogates;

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

// What the frame refuses in a text by where it goes, or nothing.
std::optional<std::string> reach_problem(std::string_view text, Reach reach) {
  switch (reach) {
    case Host: return std::nullopt;
    case System:
      if (text.find('\0') == std::string_view::npos) return std::nullopt;
      return "invalid value: a text with a NUL character, expected a text without NUL characters";
  }
  return std::nullopt;
}

std::string invalid_args(const CommandSpec& spec, const std::string& problem) {
  return std::string("invalid args for command `") + spec.name + "`: " + problem;
}

std::string invalid_arg(const CommandSpec& spec, const ParamSpec& param, const std::string& problem) {
  return std::string("invalid args `") + param.key + "` for command `" + spec.name + "`: " + problem;
}

// Texts shorter than this are copied out of the body; a longer one stays
// where it was decoded, and the first of them takes over the body's buffer.
constexpr size_t LONG_TEXT = 16 * 1024;

// One argument as read from the body: a JSON value, or a text decoded in place.
struct Given {
  json value;
  bool in_body = false;  // the text lies in the body at [offset, offset + length)
  size_t offset = 0, length = 0;
};

}  // namespace

std::optional<std::string> extract_args(const CommandSpec& spec, std::string& body, json& args) {
  args = json::object();
  if (spec.raw_body || spec.params.empty()) return std::nullopt;
  std::vector<std::optional<Given>> given(spec.params.size());
  json_text::Reader reader(body);
  // A problem of the text is the body's; a lone surrogate is the problem of
  // the argument holding it (the text is JSON, the value cannot be UTF-8).
  auto problem = [&](const ParamSpec* param) {
    const json_text::Problem& p = reader.problem();
    if (param && p.kind == json_text::Problem::Kind::LoneSurrogate) return invalid_arg(spec, *param, p.describe(body));
    return invalid_args(spec, p.describe(body));
  };

  if (!body.empty() && reader.peek() != '{') {
    // Not an object: null means no arguments, anything else is the wrong type.
    json value;
    if (!reader.read_value(value, LoneSurrogates::Refuse) || !reader.finish()) return problem(nullptr);
    if (!value.is_null()) return invalid_args(spec, "invalid type: " + describe(value) + ", expected a map");
  } else if (!body.empty()) {
    size_t kept = 0;  // long texts are decoded back to back from the body's start
    // The body's own object is the first level of nesting, as an array body's is.
    if (!reader.open_object("expected a map")) return problem(nullptr);
    if (reader.peek() != '}') {
      std::string key;
      do {
        if (!reader.read_key(key) || !reader.expect(':', "expected ':'")) return problem(nullptr);
        size_t index = 0;
        while (index < spec.params.size() && key != spec.params[index].key) index++;
        if (index == spec.params.size()) {
          if (!reader.skip_value()) return problem(nullptr);  // keys not in the table are ignored
          continue;
        }
        const ParamSpec& param = spec.params[index];
        Given value;
        if (param.type == Text && reader.peek() == '"') {
          if (!reader.decode_string(body.data() + kept, value.length, LoneSurrogates::Refuse)) return problem(&param);
          if (value.length < LONG_TEXT) {
            value.value = std::string(body.data() + kept, value.length);
          } else {
            value.in_body = true;
            value.offset = kept;
            kept += value.length;
          }
        } else if (!reader.read_value(value.value, LoneSurrogates::Refuse)) {
          return problem(&param);
        }
        given[index] = std::move(value);  // a repeated key: the last one counts
      } while (reader.consume(','));
    }
    if (!reader.close_object("expected ',' or '}'") || !reader.finish()) return problem(nullptr);
  }

  for (size_t i = 0; i < spec.params.size(); i++) {
    const ParamSpec& p = spec.params[i];
    std::optional<Given>& g = given[i];
    if (!g || (!p.required && !g->in_body && g->value.is_null())) {
      if (p.required) return std::string("command ") + spec.name + " missing required key " + p.key;
      g.reset();
      continue;
    }
    if (!g->in_body)
      if (auto type = type_problem(g->value, p.type)) return invalid_arg(spec, p, *type);
    std::vector<std::string_view> texts;
    if (g->in_body) texts.push_back(std::string_view(body).substr(g->offset, g->length));
    else if (g->value.is_string()) texts.push_back(g->value.get_ref<const std::string&>());
    else if (p.type == TextList)
      for (const json& text : g->value) texts.push_back(text.get_ref<const std::string&>());
    for (std::string_view text : texts)
      if (auto reach = reach_problem(text, p.reach)) return invalid_arg(spec, p, *reach);
  }

  // The first long text takes over the body's buffer; the others are copied
  // out of it first.
  std::optional<size_t> owner;
  for (size_t i = 0; i < spec.params.size(); i++) {
    std::optional<Given>& g = given[i];
    if (!g) continue;
    if (!g->in_body) args[spec.params[i].key] = std::move(g->value);
    else if (g->offset == 0) owner = i;
    else args[spec.params[i].key] = std::string(body.data() + g->offset, g->length);
  }
  if (owner) {
    body.resize(given[*owner]->length);
    args[spec.params[*owner].key] = std::move(body);
  }
  return std::nullopt;
}

Dispatcher::Dispatcher(Runtime& runtime, Injected injected, std::span<const CommandSpec> commands)
    : runtime_(runtime), injected_(injected), commands_(commands) {
  for (size_t i = 0; i < commands_.size(); i++)
    for (size_t j = 0; j < i; j++)
      if (std::string_view(commands_[i].name) == commands_[j].name)
        throw std::invalid_argument(std::string("two commands named ") + commands_[i].name);
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
  for (const CommandSpec& s : commands_)
    if (name == s.name) return &s;
  return nullptr;
}

void Dispatcher::set_handler(std::string_view name, Handler handler) {
  const CommandSpec* spec = find(name);
  if (!spec) throw std::invalid_argument("no command named " + std::string(name));
  replaced_[spec->name] = std::move(handler);
}

void Dispatcher::refuse_oversized(std::string_view name, Responder respond) {
  if (const CommandSpec* spec = find(name))
    return respond(Reply::fail(invalid_args(*spec, "a body larger than " + std::to_string(MAX_BODY_BYTES) +
                                                      " bytes, expected at most that")));
  respond(Reply::fail("Command " + std::string(name) + " not found"));
}

void Dispatcher::refuse_unread(std::string_view name, std::string_view reason, Responder respond) {
  if (const CommandSpec* spec = find(name))
    return respond(Reply::fail(std::string("could not read the body of command ") + spec->name + ": " +
                               std::string(reason)));
  respond(Reply::fail("Command " + std::string(name) + " not found"));
}

void Dispatcher::deliver(std::string_view name, request_body::Read received, Responder respond) {
  using Kind = request_body::Read::Kind;
  switch (received.kind) {
    case Kind::Whole: return dispatch(name, std::move(received.body), std::move(respond));
    case Kind::TooLarge: return refuse_oversized(name, std::move(respond));
    case Kind::Failed: return refuse_unread(name, received.error, std::move(respond));
  }
}

void Dispatcher::dispatch(std::string_view name, std::string body, Responder respond) {
  const CommandSpec* spec = find(name);
  if (!spec) {
    respond(Reply::fail("Command " + std::string(name) + " not found"));
    return;
  }
  // Shared, never copied: it may hold a whole project.
  auto call = std::make_shared<Call>(Call{spec, json::object(), {}, injected_});
  if (auto error = extract_args(*spec, body, call->args)) {
    respond(Reply::fail(*error));
    return;
  }
  if (spec->raw_body) call->body = std::move(body);

  auto replaced = replaced_.find(spec->name);
  if (spec->mode == Async && replaced == replaced_.end()) {
    try {
      spec->start(*call, respond);
    } catch (const std::exception& e) {
      respond(Reply::fail(std::string("command task failed: ") + e.what()));
    }
    return;
  }
  Handler handler = replaced != replaced_.end() ? replaced->second : Handler(spec->body);
  auto run = [handler, call]() -> Reply {
    try {
      return handler(*call);
    } catch (const std::exception& e) {
      return Reply::fail(std::string("command task failed: ") + e.what());
    } catch (...) {
      return Reply::fail("command task failed");
    }
  };
  if (spec->mode != Pool) {  // a replaced async body has nothing to wait for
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
