/*
 * Parses the body of a picture call, hands the work to one shared queue and turns the outcome into
 * a reply. A body is a JSON header line, a newline and then raw bytes; parse_request passes it to
 * the cancel or the drawing parser, and draw_picture acts on the Request it gets back. Malformed
 * input yields no Request and is answered with INVALID, while an unusable file yields a Request
 * whose refusal text is the answer. Cancels are answered at once; drawings and reads are answered
 * from queue callbacks through the reply functions.
 */
#include "picture_draw.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "json_text.h"
#include "media.h"
#include "picture_limits.h"
#include "picture_signatures.h"
#include "utf8.h"

namespace picture_draw {
namespace {

using dispatcher::Reply;
using json = nlohmann::json;

// A finite number in (0, most].
std::optional<double> positive(const json& object, const char* key, double most) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  // The finiteness test has to stay: NaN compares false with both bounds and would otherwise pass.
  if (!std::isfinite(value) || value <= 0 || value > most) return std::nullopt;
  return value;
}

// Ids reach the queue only, but stay plain so a log or a test can hold them.
bool valid_id(const json& id) {
  if (!id.is_string()) return false;
  const std::string& text = id.get_ref<const std::string&>();
  return !text.empty() && text.size() <= picture_limits::MAX_ID_BYTES && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Cancels carry no bytes after the header, and one bad id refuses the whole list.
std::optional<Request> parse_cancel(const json& header, std::string_view bytes) {
  const json& ids = header.at("cancel");
  if (!ids.is_array() || !bytes.empty()) return std::nullopt;
  Request request;
  // Engaged even for an empty list, because draw_picture recognises a cancel by this field being
  // set, not by its contents.
  request.cancel.emplace();
  for (const json& id : ids) {
    if (!valid_id(id)) return std::nullopt;
    request.cancel->push_back(id.get<std::string>());
  }
  return request;
}

// A text the header may hold, or nothing; false when it holds something else.
bool optional_text(const json& header, const char* key, std::optional<std::string>& out) {
  auto it = header.find(key);
  if (it == header.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The local file a header names, resolved and checked as read_image_path does.
std::optional<Outcome<std::string>> local_file(const json& header) {
  // Three results: nothing when the header has no path, a failure text, or the resolved path. A
  // projectPath that is not a string fails even without a path.
  std::optional<std::string> path, project_path;
  if (!optional_text(header, "path", path) || !optional_text(header, "projectPath", project_path))
    return Outcome<std::string>::failure(std::string(INVALID));
  if (!path) return std::nullopt;
  return media::image_path(*path, project_path);
}

std::optional<Request> parse_drawing(const json& header, std::string_view bytes) {
  Request request;
  auto id = header.find("id");
  if (id == header.end() || !valid_id(*id)) return std::nullopt;
  request.id = id->get<std::string>();
  auto file = local_file(header);
  // A refused file ends parsing early but still counts as a valid request, so the caller receives
  // the specific reason. The fields after this point are then not checked.
  if (file && !file->ok()) {
    request.refusal = file->error();
    return request;
  }
  if (file) request.path = std::move(file->value());
  auto read = header.find("read");
  if (read != header.end()) {
    // A read takes exactly the value true and a local path as its only source. It returns before
    // box and scale are looked at, so those may be absent.
    if (*read != true || !request.path || header.contains("url") || !bytes.empty()) return std::nullopt;
    request.read_only = true;
    return request;
  }
  auto box = header.find("box");
  if (box == header.end() || !box->is_object()) return std::nullopt;
  auto width = positive(*box, "width", picture_limits::MAX_BOX_SIDE);
  auto height = positive(*box, "height", picture_limits::MAX_BOX_SIDE);
  auto scale = positive(header, "scale", picture_limits::MAX_SCALE);
  if (!width || !height || !scale) return std::nullopt;
  request.box = {*width, *height};
  request.scale = *scale;

  auto budget = header.find("budget");
  if (budget != header.end()) {
    if (*budget == "first") request.budget = Budget::First;
    else if (*budget != "full") return std::nullopt;
  }
  auto priority = header.find("priority");
  if (priority != header.end()) {
    // Integers only, so 2.0 is refused. The range is checked on the wide value before narrowing to
    // int, so a large number cannot wrap into a valid priority.
    if (!priority->is_number_integer()) return std::nullopt;
    auto value = priority->get<long long>();
    if (value < 0 || value > picture_limits::MAX_PRIORITY) return std::nullopt;
    request.priority = static_cast<int>(value);
  }
  auto url = header.find("url");
  if (url != header.end()) {
    // The address reaches the network layer as a C string and a request line.
    if (!url->is_string() || utf8::first_control(url->get_ref<const std::string&>())) return std::nullopt;
    request.url = url->get<std::string>();
  }
  request.bytes = bytes;
  if (request.url && request.path) return std::nullopt;
  // Exactly one source is allowed. With a url or a path the bytes must be empty; with neither they
  // must be present and within MAX_FILE_BYTES.
  if (request.url || request.path ? !bytes.empty() : bytes.empty() || bytes.size() > picture_limits::MAX_FILE_BYTES)
    return std::nullopt;
  return request;
}

// Returns a reference to the pointer itself, so queue() can fill it and shutdown() can clear it.
picture_queue::Queue*& shared_queue() {
  static picture_queue::Queue* queue = nullptr;
  return queue;
}

// The editor's one queue, for the life of its main loop.
picture_queue::Queue& queue() {
  if (!shared_queue()) {
    picture_queue::Settings settings;
    settings.program = installed_program();
    shared_queue() = new picture_queue::Queue(std::move(settings));
  }
  return *shared_queue();
}

}  // namespace

std::optional<Request> parse_request(std::string_view body) {
  // The search window is the one for cancel headers, since the kind is unknown until the header is
  // parsed. A drawing's header must also pass the HEADER_SCAN_BYTES check below.
  size_t newline = body.substr(0, picture_limits::CANCEL_SCAN_BYTES).find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  auto parsed = json_text::parse(body.substr(0, newline), json_text::LoneSurrogates::Refuse);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // Only the first newline separates, so the picture bytes may contain newlines themselves.
  std::string_view bytes = body.substr(newline + 1);
  if (parsed->contains("cancel")) return parse_cancel(*parsed, bytes);
  if (newline >= picture_limits::HEADER_SCAN_BYTES) return std::nullopt;
  return parse_drawing(*parsed, bytes);
}

std::string installed_program() {
  std::vector<char> path(4096);
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
  // incomplete. That case and an error fall back to the bare program name.
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "kelvaris-picture";
  std::string self(path.data(), static_cast<size_t>(n));
  // Keeps the folder with its slash: "/opt/x/host" gives "/opt/x/kelvaris-picture".
  return self.substr(0, self.rfind('/') + 1) + "kelvaris-picture";
}

// Maps queue reasons to the codes a caller may see. OVER_BUDGET is reported only for a First
// budget; under the full budget it becomes UNABLE, like every reason not named here.
Reply reply_for(const Outcome<std::string>& drawn, Budget budget) {
  if (drawn.ok()) return Reply::raw(drawn.value());
  const std::string& reason = drawn.error();
  if (reason == picture_queue::CANCELLED) return Reply::fail(std::string(CANCELLED));
  if (reason == picture_queue::BACKSTOP) return Reply::fail(std::string(BACKSTOP));
  if (reason == picture_queue::OVER_BUDGET && budget == Budget::First) return Reply::fail(std::string(OVER_BUDGET));
  return Reply::fail(std::string(UNABLE));
}

// A successful read is a JSON line, followed by the file's bytes when they can be used directly. A
// file that is over direct_bytes or has no recognised bitmap format gets the "draw" line alone.
Reply reply_for_read(const Outcome<std::string>& read) {
  static constexpr std::string_view BYTES = "{\"kind\":\"bytes\"}\n";
  static constexpr std::string_view DRAW = "{\"kind\":\"draw\"}\n";
  if (read.ok()) {
    const std::string& bytes = read.value();
    if (bytes.size() > picture_limits::Limits{}.direct_bytes || !picture::bitmap_format(bytes))
      return Reply::raw(std::string(DRAW));
    std::string answer;
    answer.reserve(BYTES.size() + bytes.size());
    answer.append(BYTES).append(bytes);
    return Reply::raw(std::move(answer));
  }
  const std::string& reason = read.error();
  // The queue reports this as an error, yet for the caller it is a successful answer: the file has
  // to be drawn.
  if (reason == picture_queue::FOR_DRAWING) return Reply::raw(std::string(DRAW));
  if (reason == picture_queue::CANCELLED) return Reply::fail(std::string(CANCELLED));
  if (reason == picture_queue::FULL || reason == picture_queue::TOO_LARGE) return Reply::fail(std::string(UNABLE));
  // Unlike in reply_for, the remaining reasons pass through unchanged as the error text.
  return Reply::fail(reason);
}

void draw_picture(const dispatcher::Call& call, dispatcher::Responder respond) {
  auto request = parse_request(call.body);
  if (!request) return respond(Reply::fail(std::string(INVALID)));
  // Tested before the cancel and drawing branches, because a refused request holds only its id and
  // this text.
  if (request->refusal) return respond(Reply::fail(*request->refusal));
  if (request->cancel) {
    queue().cancel(*request->cancel);
    return respond(Reply::json(nullptr));
  }
  picture_queue::Drawing drawing;
  drawing.id = std::move(request->id);
  drawing.box = request->box;
  drawing.scale = request->scale;
  drawing.budget = request->budget;
  drawing.priority = request->priority;
  drawing.url = std::move(request->url);
  drawing.path = std::move(request->path);
  drawing.read_only = request->read_only;
  // The call's body goes when this returns; the drawing keeps its own copy.
  if (!drawing.url && !drawing.path) drawing.bytes = std::make_shared<const std::string>(request->bytes);
  // Both callbacks take over respond, so each branch must end the function after adding; mutable
  // lets them call the captured responder and move from the result.
  if (drawing.read_only)
    return queue().add(std::move(drawing), [respond = std::move(respond)](Outcome<std::string> read) mutable {
      respond(reply_for_read(read));
    });
  Budget budget = request->budget;
  queue().add(std::move(drawing), [respond = std::move(respond), budget](Outcome<std::string> drawn) mutable {
    // Success is handled here to move the picture into the reply; reply_for takes a const
    // reference and would copy it.
    if (drawn.ok()) return respond(Reply::raw(std::move(drawn.value())));
    respond(reply_for(drawn, budget));
  });
}

void shutdown() {
  delete shared_queue();
  // Cleared so that a second shutdown deletes nothing and a later queue() builds a new queue
  // instead of using a dangling pointer.
  shared_queue() = nullptr;
}

}  // namespace picture_draw
