#pragma once
#include <string>

#include "outcome.h"

namespace app_paths {

// Names the per-user local data folder of the application.
inline constexpr const char* IDENTIFIER = "com.kelvaris.editor";

// The application's local data directory: $XDG_DATA_HOME, else the home
// directory's ".local/share", followed by IDENTIFIER. Read afresh on every
// call; relative values are ignored.
Outcome<std::string> local_data_dir();

}  // namespace app_paths
