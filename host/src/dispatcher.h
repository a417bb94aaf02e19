#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "request_body.h"

class AutomationDirectory;
class Dialogs;
namespace network {
struct Services;
}

namespace dispatcher {

enum class ArgType { Text, Boolean, Any, TextList };
enum class RunMode { Pool, Async, Inline };

// Where a text argument (or each text of a list) goes, which decides what it
// may hold. The frame refuses the rest before any body runs, so a command is
// protected by declaring its arguments.
enum class Reach {
  Host,    // stays data inside the host (file contents, a language): any text
  System,  // names a file or folder, or reaches the system or a protocol line as a C string: no NUL
};

struct ParamSpec {
  const char* key = nullptr;
  ArgType type = ArgType::Text;
  bool required = false;
  Reach reach = Reach::Host;
};

// A command's parameters, held in its row so the table can be a constant.
class Params {
 public:
  static constexpr size_t CAPACITY = 5;

  constexpr Params() = default;
  constexpr Params(std::initializer_list<ParamSpec> params) {
    if (params.size() > CAPACITY) throw std::length_error("a command with more parameters than Params holds");
    for (const ParamSpec& p : params) items_[count_++] = p;
  }

  constexpr size_t size() const { return count_; }
  constexpr bool empty() const { return count_ == 0; }
  constexpr const ParamSpec& operator[](size_t i) const { return items_[i]; }
  constexpr const ParamSpec* begin() const { return items_.data(); }
  constexpr const ParamSpec* end() const { return items_.data() + count_; }

 private:
  std::array<ParamSpec, CAPACITY> items_{};
  size_t count_ = 0;
};

// The most a command's body may hold; a larger one is refused unread.
inline constexpr size_t MAX_BODY_BYTES = size_t{1} << 30;

struct Reply;
struct Call;
using Responder = std::function<void(Reply)>;
// A body that answers when it returns (the "pool" and "inline" commands).
using Body = Reply (*)(const Call&);
// A body that runs on the main loop and answers later through the responder,
// without holding a worker while it waits (the "async" commands).
using AsyncBody = void (*)(const Call&, Responder);

// One command: its name, its arguments, where it runs and its body. A row
// cannot be built without the body its mode needs, so in a constant table a
// command without one does not compile.
struct CommandSpec {
  const char* name;
  Params params;
  RunMode mode;
  bool raw_body = false;
  Body body = nullptr;        // pool and inline commands
  AsyncBody start = nullptr;  // async commands

  constexpr CommandSpec(const char* name, Params params, RunMode mode, Body body)
      : name(name), params(params), mode(mode), body(body) {
    if (mode == RunMode::Async) throw std::invalid_argument("an async command needs a body that answers later");
    if (!body) throw std::invalid_argument("a command without a body");
  }
  constexpr CommandSpec(const char* name, Params params, AsyncBody start)
      : name(name), params(params), mode(RunMode::Async), start(start) {
    if (!start) throw std::invalid_argument("a command without a body");
  }
  // A pool command that reads its whole body as bytes instead of arguments.
  static constexpr CommandSpec raw(const char* name, Body body) {
    CommandSpec spec(name, {}, RunMode::Pool, body);
    spec.raw_body = true;
    return spec;
  }
  // An async command that reads its whole body as bytes.
  static constexpr CommandSpec raw_async(const char* name, AsyncBody start) {
    CommandSpec spec(name, {}, start);
    spec.raw_body = true;
    return spec;
  }
};

// A command's answer: a JSON value, raw bytes, or one error text.
struct Reply {
  enum class Kind { Json, JsonText, Bytes, Error } kind = Kind::Json;
  nlohmann::json value;
  std::string bytes;
  std::string error;

  static Reply json(nlohmann::json v) { return {Kind::Json, std::move(v), {}, {}}; }
  // A JSON value already written as text (kept as bytes).
  static Reply json_text(std::string text) { return {Kind::JsonText, nullptr, std::move(text), {}}; }
  static Reply raw(std::string b) { return {Kind::Bytes, nullptr, std::move(b), {}}; }
  static Reply fail(std::string e) { return {Kind::Error, nullptr, {}, std::move(e)}; }
};

// Values the host supplies itself; never part of the arguments.
struct Injected {
  const AutomationDirectory* automation = nullptr;
  Dialogs* dialogs = nullptr;
  const network::Services* services = nullptr;  // where service_request may go
};

// One call after its arguments were extracted: only the table's keys, with
// missing and null optional ones absent.
struct Call {
  const CommandSpec* spec;
  nlohmann::json args = nlohmann::json::object();
  std::string body;  // the raw body of save_canvas_png
  Injected injected;

  bool has(const char* key) const { return args.contains(key); }
  const std::string& text(const char* key) const { return args.at(key).get_ref<const std::string&>(); }
};

// A replacement body for one command, for tests.
using Handler = std::function<Reply(const Call&)>;

// Where command bodies run: blocking work on a pool, answers back on the main thread.
class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual void spawn_blocking(std::function<void()> work) = 0;
  virtual void post_to_main(std::function<void()> task) = 0;
};

class Dispatcher {
 public:
  // Answers the commands of `commands`, which outlives it. Two rows with one
  // name throw std::invalid_argument.
  Dispatcher(Runtime& runtime, Injected injected, std::span<const CommandSpec> commands);

  // The row of a command, or nullptr.
  const CommandSpec* find(std::string_view name) const;

  // Replaces the body of one command of the table (tests stand in for real
  // bodies); an async command's replacement answers at once. A name not in
  // the table throws std::invalid_argument: a misspelt name must not pass
  // unnoticed.
  void set_handler(std::string_view name, Handler handler);

  // Answers exactly once through respond, on the main thread (inline commands
  // and refusals answer before dispatch returns).
  void dispatch(std::string_view name, std::string body, Responder respond);

  // Answers a call whose body was larger than MAX_BODY_BYTES.
  void refuse_oversized(std::string_view name, Responder respond);

  // Answers a call whose body could not be read to its end, `reason` being
  // the read's error; no body runs, so nothing acts on a cut-short body.
  void refuse_unread(std::string_view name, std::string_view reason, Responder respond);

  // Hands a body as it was read to its command, or refuses the call when it
  // was too large or could not be read whole.
  void deliver(std::string_view name, request_body::Read received, Responder respond);

 private:
  Runtime& runtime_;
  Injected injected_;
  std::span<const CommandSpec> commands_;
  std::map<std::string_view, Handler, std::less<>> replaced_;  // keyed by the table's own names
};

// The argument checks of the command frame; an error text or nothing. The
// body is consumed: a long text argument is decoded in place and its buffer
// becomes the argument's value, so the text is never copied.
std::optional<std::string> extract_args(const CommandSpec& spec, std::string& body, nlohmann::json& args);

}  // namespace dispatcher
