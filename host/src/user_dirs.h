#pragma once
#include <optional>
#include <string>

#include "outcome.h"

// The user's folders, as the environment and the account name them; creates nothing.
namespace user_dirs {

// The variable's value when it is an absolute path.
std::optional<std::string> absolute_env(const char* name);
// HOME when it is absolute, else the account's home folder when that is.
std::optional<std::string> home();
// The per-user local data folder the application id names: the telemetry
// queue lives there, and older libraries did.
Outcome<std::string> app_local_data_dir();

}  // namespace user_dirs
