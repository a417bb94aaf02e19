#pragma once
#include <functional>
#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AutomationDirectory;
class Dialogs;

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
  const char* key;
  ArgType type;
  bool required;
  Reach reach = Reach::Host;
};

// The most a command's body may hold; a larger one is refused unread.
inline constexpr size_t MAX_BODY_BYTES = size_t{1} << 30;

struct CommandSpec {
  const char* name;
  std::vector<ParamSpec> params;
  RunMode mode;
  bool raw_body = false;
};

// The eighteen application commands in registration order.
const std::vector<CommandSpec>& COMMANDS();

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

using Handler = std::function<Reply(const Call&)>;
using Responder = std::function<void(Reply)>;
// A body that runs on the main loop and answers later through the responder,
// without holding a worker while it waits (the "async" commands).
using AsyncHandler = std::function<void(const Call&, Responder)>;

// Where command bodies run: blocking work on a pool, answers back on the main thread.
class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual void spawn_blocking(std::function<void()> work) = 0;
  virtual void post_to_main(std::function<void()> task) = 0;
};

class Dispatcher {
 public:
  Dispatcher(Runtime& runtime, Injected injected);

  // Installs the body of one of the eighteen commands.
  void set_handler(std::string_view name, Handler handler);
  void set_async_handler(std::string_view name, AsyncHandler handler);

  // Answers exactly once through respond, on the main thread (inline commands
  // and refusals answer before dispatch returns).
  void dispatch(std::string_view name, std::string body, Responder respond);

  // Answers a call whose body was larger than MAX_BODY_BYTES.
  void refuse_oversized(std::string_view name, Responder respond);

 private:
  Runtime& runtime_;
  Injected injected_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, AsyncHandler, std::less<>> async_handlers_;
};

// The argument checks of the command frame; an error text or nothing. The
// body is consumed: a long text argument is decoded in place and its buffer
// becomes the argument's value, so the text is never copied.
std::optional<std::string> extract_args(const CommandSpec& spec, std::string& body, nlohmann::json& args);

}  // namespace dispatcher
