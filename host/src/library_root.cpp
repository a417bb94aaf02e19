// Where the library lives, and the one-time copy of an older library into it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "file_io.h"
#include "library.h"
#include "os_error.h"
#include "owned_fd.h"
#include "system_library.h"
#include "user_dirs.h"
#include "utf8.h"

namespace library {
namespace {

namespace fs = std::filesystem;

const std::string MIGRATE_PREFIX = "无法迁移本机节点库：";

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with 0777 less the umask; the bare system reason on failure.
Failure make_folders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return os_error::text(ec.value());
  return std::nullopt;
}

Outcome<std::string> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return Outcome<std::string>::failure(os_error::text(errno));
  return std::string(resolved.get());
}

// The older library to copy in, if one qualifies.
std::optional<std::string> older_library() {
  auto local = user_dirs::app_local_data_dir();
  if (!local.ok()) return std::nullopt;
  // The file names one folder: a few hundred bytes; anything far larger is not it.
  auto text = file_io::read_file(local.value() + "/node-library-path.json", 64 * 1024);
  if (text.ok()) {
    auto named = file_io::parse_json(text.value());
    if (named && named->is_string()) {
      std::string path = named->get<std::string>();
      if (path.starts_with('/') && is_directory(path)) return path;
    }
  }
  std::string fallback = local.value() + "/node-library";
  if (is_directory(fallback)) return fallback;
  return std::nullopt;
}

// Copies a regular file's bytes and permission bits to a new file; errno or 0.
int copy_file(const Dir& from, const std::string& name, const Dir& to, const std::string& target, mode_t mode) {
  OwnedFd in(openat(from.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in) return errno;
  OwnedFd out(openat(to.fd(), target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return errno;
  int err = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) err = errno;
      break;
    }
    for (ssize_t done = 0; done < n && err == 0;) {
      ssize_t w = ::write(out.get(), buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) err = errno;
      else if (w > 0) done += w;
    }
    if (err != 0) break;
  }
  if (err == 0 && fchmod(out.get(), mode & 07777) != 0) err = errno;
  return err;
}

// The first free name for a copied file: the name itself, then stem-2.json and on.
Outcome<std::string> free_name(const Dir& folder, const std::string& name) {
  struct stat st;
  int err = stat_entry(folder, name, st);
  if (err == ENOENT) return name;
  std::string stem = name.substr(0, name.rfind('.'));
  for (unsigned n = 2; err == 0; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + ".json";
    err = stat_entry(folder, candidate, st);
    if (err == ENOENT) return candidate;
  }
  return Outcome<std::string>::failure(os_error::text(err));
}

// Copies the older library's folders and node files (no hidden entries, no
// links, no built-in definitions) into the empty folder `into`. Contents of a
// top-level built-in folder land at the top of the copy.
Failure copy_library(const std::string& source, const Dir& into) {
  auto origin = open_folder(source, USER_FOLDERS);
  if (!origin.ok()) return origin.error();
  struct Pending {
    std::vector<std::string> from, to;
  };
  std::vector<Pending> stack{{{}, {}}};
  while (!stack.empty()) {
    Pending pending = std::move(stack.back());
    stack.pop_back();
    auto from = directory(origin.value(), pending.from, false);
    if (!from.ok()) return from.error();
    auto to = directory(into, pending.to, true);
    if (!to.ok()) return to.error();
    Failure walked = for_each_entry(from.value(), [&](const std::string& name, mode_t type) -> Failure {
      if (name.front() == '.') return std::nullopt;
      if (type == S_IFDIR) {
        Pending next{pending.from, pending.to};
        next.from.push_back(name);
        bool lifted = pending.to.empty() && system_library::is_reserved_library_folder(utf8::make_valid(name));
        if (!lifted) next.to.push_back(name);
        if (auto made = directory(into, next.to, true); !made.ok()) return made.error();
        stack.push_back(std::move(next));
        return std::nullopt;
      }
      if (type != S_IFREG || !has_json_extension(name)) return std::nullopt;
      struct stat st;
      if (int err = stat_entry(from.value(), name, st)) return err == ENOENT ? std::nullopt : Failure(os_error::text(err));
      auto text = read_entry(from.value(), name);
      if (text.ok() && utf8::valid(text.value()) && is_system_node(text.value())) return std::nullopt;
      auto target = free_name(to.value(), name);
      if (!target.ok()) return target.error();
      if (int err = copy_file(from.value(), name, to.value(), target.value(), st.st_mode)) return os_error::text(err);
      return std::nullopt;
    });
    if (walked) return walked;
  }
  return std::nullopt;
}

// A migration's staging folder under the editor's temporary name, locked for
// as long as the migration runs. The lock goes with the process, so a later
// start tells the copy of a killed migration from one under way.
struct Staging {
  std::string path;
  OwnedFd lock;
};

Outcome<Staging> make_staging(const std::string& data) {
  using Result = Outcome<Staging>;
  for (int attempt = 0; attempt < 65536; attempt++) {
    std::string temp = data + "/" + file_io::temporary_name();
    if (mkdir(temp.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return Result::failure(os_error::at_path(errno, temp));
    }
    OwnedFd lock(open(temp.c_str(), FOLDER_FLAGS));
    if (!lock) {
      if (errno == ENOENT) continue;  // a sweep took it before the lock
      return Result::failure(os_error::at_path(errno, temp));
    }
    // Where folders cannot be locked the copy goes unlocked, and no sweep
    // can lock it either, so none removes it.
    if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    // A sweep may have locked and removed it between the open and the lock.
    struct stat held, named;
    if (fstat(lock.get(), &held) == 0 && lstat(temp.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return Staging{std::move(temp), std::move(lock)};
  }
  return Result::failure("too many temporary files exist at path " + os_error::quoted(data));
}

// Removes the copies that killed migrations left in the data folder: folders
// under the editor's temporary name that no running migration holds locked.
// Nothing else is touched, no link is followed, and what cannot be removed
// now is left for a later start. Once per data folder and process, which
// for the editor is once per start: the folder may be the home folder, too
// large to list on every library command.
void remove_abandoned_staging(const std::string& data) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard lock(mutex);
    if (!swept.insert(data).second) return;
  }
  auto folder = open_folder(data, USER_FOLDERS);
  if (!folder.ok()) return;
  for_each_entry(folder.value(), [&](const std::string& name, mode_t type) -> Failure {
    if (type != S_IFDIR || !file_io::is_temporary_name(name)) return std::nullopt;
    OwnedFd held(openat(folder.value().fd(), name.c_str(), FOLDER_FLAGS));
    if (held && flock(held.get(), LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      fs::remove_all(folder.value().path() + "/" + name, ignored);
    }
    return std::nullopt;
  });
}

// Builds the copy in a private temporary folder and publishes it with one rename.
Failure migrate(const std::string& data, const std::string& source, const std::string& root) {
  auto staging = make_staging(data);
  if (!staging.ok()) return staging.error();
  const std::string& temp = staging.value().path;
  // Removed on every way out but a successful rename.
  auto failed = [&temp](std::string error) -> Failure {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return error;
  };
  auto source_root = canonical(source);
  if (!source_root.ok()) return failed(MIGRATE_PREFIX + source_root.error());
  auto into = open_folder(temp, LIBRARY_FOLDERS);
  Failure copied = into.ok() ? copy_library(source_root.value(), into.value()) : into.error();
  if (copied) return failed(MIGRATE_PREFIX + *copied);
  if (migration_copied) migration_copied();
  if (rename(temp.c_str(), root.c_str()) == 0) return std::nullopt;
  int err = errno;
  failed("");
  // Another command or editor published its root first: use that one.
  if (is_directory(root)) return std::nullopt;
  return MIGRATE_PREFIX + os_error::text(err);
}

}  // namespace

void (*migration_copied)() = nullptr;

Outcome<std::string> data_dir() {
  if (auto home = user_dirs::absolute_env("KELVARIS_LIBRARY_HOME")) return *home;
  auto home = user_dirs::home();
  if (!home) return Outcome<std::string>::failure("unknown path");
  return *home + "/.kelvaris";
}

Outcome<std::string> root() {
  using Result = Outcome<std::string>;
  auto data = data_dir();
  if (!data.ok()) return data;
  std::string path = data.value() + "/node-library";
  struct stat st;
  bool present = stat(path.c_str(), &st) == 0;
  if (!present) {
    if (auto e = make_folders(data.value())) return Result::failure(*e);
  }
  // The copy a killed migration left goes at the next start, before any new one.
  remove_abandoned_staging(data.value());
  if (!present) {
    std::optional<std::string> older;
    if (!user_dirs::absolute_env("KELVARIS_LIBRARY_HOME")) older = older_library();
    if (older) {
      if (auto e = migrate(data.value(), *older, path)) return Result::failure(*e);
    } else if (auto e = make_folders(path)) {
      return Result::failure(*e);
    }
  }
  auto resolved = canonical(path);
  if (!resolved.ok()) return Result::failure("无法打开节点库目录：" + resolved.error());
  return resolved;
}

Outcome<Dir> open_root() {
  auto path = root();
  if (!path.ok()) return Outcome<Dir>::failure(path.error());
  return open_folder(path.value(), LIBRARY_FOLDERS);
}

}  // namespace library
