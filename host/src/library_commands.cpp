/*
 * Unpacks dispatcher calls into library operations and turns their outcomes into replies, leaving
 * the checks on paths and contents to the library.
 */
#include "library_commands.h"

#include "library.h"

namespace library_commands {

using dispatcher::Call;
using dispatcher::Reply;

namespace {

// An empty Failure means success and is answered with JSON null.
Reply done(const Failure& error) { return error ? Reply::fail(*error) : Reply::json(nullptr); }

}  // namespace

Reply library_list(const Call&) {
  auto folder = library::open_root();
  if (!folder.ok()) return Reply::fail(folder.error());
  auto listing = library::scan(folder.value());
  if (!listing.ok()) return Reply::fail(listing.error());
  return Reply::json(listing.value().to_json());
}

Reply library_edit(const Call& call) {
  library::Edit e;
  e.action = call.text("action");
  e.path = call.text("path");
  // Stays unset when omitted, so the edit can tell a missing destination from an empty path.
  if (call.has("destination")) e.destination = call.text("destination");
  if (call.has("contents")) e.contents = call.text("contents");
  // Absent counts as false; only the "write" action reads it.
  e.skip_existing = call.has("skipExisting") && call.args.at("skipExisting").get<bool>();
  return done(library::edit(e));
}

Reply library_cache_account(const Call& call) {
  return done(library::cache_account(call.text("key"), call.text("contents")));
}

}  // namespace library_commands
