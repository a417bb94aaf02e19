#include "commands.h"

#include "automation.h"
#include "library_commands.h"
#include "media.h"
#include "network.h"
#include "png_export.h"
#include "project_commands.h"
#include "telemetry.h"

using dispatcher::Call;
using dispatcher::Reply;

namespace {

Reply automation_ready(const Call& call) {
  auto ready = call.injected.automation->ready();
  if (!ready.ok()) return Reply::fail(ready.error());
  return Reply::json(ready.value());
}

Reply automation_next(const Call& call) {
  auto next = call.injected.automation->next();
  if (!next.ok()) return Reply::fail(next.error());
  if (!next.value()) return Reply::json(nullptr);
  return Reply::json_text(next.value()->json_text());
}

Reply automation_finish(const Call& call) {
  if (auto e = call.injected.automation->finish(call.text("requestId"), call.args.at("result")))
    return Reply::fail(*e);
  return Reply::json(nullptr);
}

}  // namespace

void install_commands(dispatcher::Dispatcher& d) {
  d.set_handler("open_project", project_commands::open_project);
  d.set_handler("open_recent_project", project_commands::open_recent_project);
  d.set_handler("save_project", project_commands::save_project);
  d.set_handler("save_project_as", project_commands::save_project_as);
  d.set_handler("save_canvas_png", png_export::save_canvas_png);
  d.set_handler("automation_ready", automation_ready);
  d.set_handler("automation_next", automation_next);
  d.set_handler("automation_finish", automation_finish);
  d.set_handler("open_comment_link", media::open_comment_link);
  d.set_handler("read_image_path", media::read_image_path);
  d.set_handler("choose_image_path", media::choose_image_path);
  d.set_handler("library_list", library_commands::library_list);
  d.set_handler("library_edit", library_commands::library_edit);
  d.set_handler("library_cache_account", library_commands::library_cache_account);
  d.set_handler("telemetry_put", telemetry::telemetry_put);
  d.set_handler("telemetry_list", telemetry::telemetry_list);
  d.set_handler("telemetry_remove", telemetry::telemetry_remove);
  d.set_async_handler("service_request", [services = network::built_in_services()](const Call& call, auto done) {
    network::service_request(services, call, std::move(done));
  });
}
