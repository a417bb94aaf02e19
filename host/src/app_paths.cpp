/*
 * Composes the per-user data path from the environment, with the password database as the last
 * source of a home directory; the folder itself is neither created nor checked.
 */
#include "app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace app_paths {
namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string home_dir() {
  const char* home = std::getenv("HOME");
  if (absolute(home)) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // An unknown user gives a return of 0 with found left null, hence both tests. pw_dir points into
  // buf, so it is copied out on return.
  if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && absolute(found->pw_dir))
    return found->pw_dir;
  return {};
}

}  // namespace

Outcome<std::string> local_data_dir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (absolute(data)) return std::string(data) + "/" + IDENTIFIER;
  std::string home = home_dir();
  if (home.empty()) return Outcome<std::string>::failure("Unable to resolve the local data directory");
  return home + "/.local/share/" + IDENTIFIER;
}

}  // namespace app_paths
