#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "dispatcher.h"
#include "outcome.h"

// Opening and saving project files for the front end. Project texts pass
// through unchanged: validated, never re-serialised.
namespace project_commands {

// {"path": canonical path, "contents": the file's text as read}.
Outcome<nlohmann::json> read_opened_project(const std::string& path);

dispatcher::Reply open_project(const dispatcher::Call& call);
dispatcher::Reply open_recent_project(const dispatcher::Call& call);
dispatcher::Reply save_project(const dispatcher::Call& call);
dispatcher::Reply save_project_as(const dispatcher::Call& call);

}  // namespace project_commands
