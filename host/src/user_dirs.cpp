/*
 * Finds per-user folders by asking the environment first and the account database second; a
 * relative or empty variable counts as unset, and no path is checked for existence.
 */
#include "user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace user_dirs {
namespace {

constexpr const char* APP_ID = "com.kelvaris.editor";

}  // namespace

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home() {
  if (auto home = absolute_env("HOME")) return home;
  // The strings getpwuid_r finds live in this buffer, so pw_dir is copied out before it goes; an
  // entry too large for it gives no home.
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return std::nullopt;
  return std::string(found->pw_dir);
}

Outcome<std::string> app_local_data_dir() {
  if (auto data = absolute_env("XDG_DATA_HOME")) return *data + "/" + APP_ID;
  auto home_dir = home();
  if (!home_dir) return Outcome<std::string>::failure("unknown path");
  return *home_dir + "/.local/share/" + APP_ID;
}

}  // namespace user_dirs
