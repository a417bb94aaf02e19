#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "dispatcher.h"
#include "outcome.h"

// The desktop telemetry queue: one file per event, named by its id, in a
// private folder of the local data directory. The host checks only what it
// needs to name files safely; it neither trims nor uploads.
namespace telemetry {

// No event larger than one upload batch can ever be sent, so none is stored
// or read back; a bigger file in the folder is skipped unread.
inline constexpr size_t EVENT_FILE_LIMIT = 65536;

// 36 bytes of 0-9, a-f and hyphens, wherever the hyphens stand.
bool valid_id(std::string_view id);
// An object whose source is "desktop" and whose event_id passes valid_id.
bool valid_event(const nlohmann::json& event);

// Each function takes the local data directory: the queue is the folder
// telemetry/desktop/events below it, every level of which is reached one name
// at a time, never through a link, and kept private to the user. A level that
// is a link or belongs to another account fails the command.

Failure put_event(const std::string& data_dir, const nlohmann::json& event);
// Every well-formed event file, in the order the folder yields them.
Outcome<nlohmann::json> list_events(const std::string& data_dir);
// Deletes the files of the valid ids; a missing file is no error.
Failure remove_events(const std::string& data_dir, const nlohmann::json& ids);

dispatcher::Reply telemetry_put(const dispatcher::Call& call);
dispatcher::Reply telemetry_list(const dispatcher::Call& call);
dispatcher::Reply telemetry_remove(const dispatcher::Call& call);

}  // namespace telemetry
