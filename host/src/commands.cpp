/*
 * Binds the command names to the functions that carry them out, in one table fixed at compile time
 * and handed out by table(). A row gives a command's arguments, its body and, for most, where it
 * runs. Most bodies live in other modules; the small adapters here fetch the automation folder or
 * the network services from what is injected into the call and turn their outcomes into replies.
 */
#include "commands.h"

#include "automation.h"
#include "library_commands.h"
#include "media.h"
#include "network.h"
#include "picture_draw.h"
#include "png_export.h"
#include "project_commands.h"
#include "telemetry.h"

namespace commands {
namespace {

using dispatcher::Call;
using dispatcher::CommandSpec;
using dispatcher::Reply;
using enum dispatcher::ArgType;
using enum dispatcher::RunMode;
using enum dispatcher::Reach;

// Automation being off is an answer of false, not an error; only a marker that could not be
// written fails.
Reply automation_ready(const Call& call) {
  auto ready = call.injected.automation->ready();
  if (!ready.ok()) return Reply::fail(ready.error());
  return Reply::json(ready.value());
}

// Null tells the page that no request is waiting or that automation is off. A request is passed on
// as finished text, so its plan is not parsed and written out again here.
Reply automation_next(const Call& call) {
  auto next = call.injected.automation->next();
  if (!next.ok()) return Reply::fail(next.error());
  if (!next.value()) return Reply::json(nullptr);
  return Reply::json_text(next.value()->json_text());
}

// A value in e is the error, and an empty one means success. at throws when "result" is absent, so
// the command's row must go on declaring that argument.
Reply automation_finish(const Call& call) {
  if (auto e = call.injected.automation->finish(call.text("requestId"), call.args.at("result")))
    return Reply::fail(*e);
  return Reply::json(nullptr);
}

// Returns no reply itself: done is moved on to the network module, which takes over answering the
// call.
void service_request(const Call& call, dispatcher::Responder done) {
  network::service_request(*call.injected.services, call, std::move(done));
}

// The bridge script singles out "service_request" by name to keep it from holding up a closing
// window, so renaming that row needs the same change there.
constexpr CommandSpec TABLE[] = {
    {"open_project", {{"language", Text, false}}, Pool, project_commands::open_project},
    {"open_recent_project", {{"path", Text, true, System}}, Pool, project_commands::open_recent_project},
    {"save_project", {{"path", Text, true, System}, {"contents", Text, true}}, Pool, project_commands::save_project},
    {"save_project_as",
     {{"contents", Text, true}, {"filename", Text, true, System}, {"language", Text, false}},
     Pool,
     project_commands::save_project_as},
    CommandSpec::raw("save_canvas_png", png_export::save_canvas_png),
    {"automation_finish", {{"requestId", Text, true, System}, {"result", Any, true}}, Pool, automation_finish},
    {"automation_next", {}, Pool, automation_next},
    {"automation_ready", {}, Inline, automation_ready},
    {"open_comment_link",
     {{"target", Text, true, System}, {"projectPath", Text, false, System}},
     Pool,
     media::open_comment_link},
    {"read_image_path", {{"target", Text, true, System}, {"projectPath", Text, false, System}}, Pool, media::read_image_path},
    {"choose_image_path", {{"language", Text, false}}, Pool, media::choose_image_path},
    CommandSpec::raw_async("draw_picture", picture_draw::draw_picture),
    {"library_edit",
     {{"action", Text, true},
      {"path", Text, true, System},
      {"destination", Text, false, System},
      {"contents", Text, false},
      {"skipExisting", Boolean, false}},
     Pool,
     library_commands::library_edit},
    {"library_cache_account",
     {{"key", Text, true, System}, {"contents", Text, true}},
     Pool,
     library_commands::library_cache_account},
    {"library_list", {}, Pool, library_commands::library_list},
    {"telemetry_remove", {{"ids", TextList, true, System}}, Pool, telemetry::telemetry_remove},
    {"telemetry_put", {{"event", Any, true}}, Pool, telemetry::telemetry_put},
    {"telemetry_list", {}, Pool, telemetry::telemetry_list},
    {"service_request",
     {{"service", Text, true},
      {"path", Text, true, System},
      {"method", Text, true, System},
      {"body", Text, false},
      {"token", Text, false, System}},
     service_request},
};

// Compares each row with those before it, so every pair is checked once. string_view makes this a
// comparison of the characters, and running it while compiling stops the build on a duplicate.
constexpr bool names_are_distinct() {
  for (size_t i = 0; i < std::size(TABLE); i++)
    for (size_t j = 0; j < i; j++)
      if (std::string_view(TABLE[i].name) == TABLE[j].name) return false;
  return true;
}
static_assert(names_are_distinct(), "two commands share a name");

}  // namespace

// The span refers to the static table, so it stays valid for the life of the program.
std::span<const CommandSpec> table() { return TABLE; }

}  // namespace commands
