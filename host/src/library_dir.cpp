#include "library_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_io.h"
#include "os_error.h"

namespace library {
namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Holds a folder just opened to the rules: refuses another account's, closes
// the bits it must not keep. Takes the descriptor, which it closes on failure.
Outcome<Dir> claimed(OwnedFd fd, std::string path, const FolderRules& rules) {
  Dir dir(std::move(fd), std::move(path), rules);
  if (!rules.own_only && rules.closed_bits == 0) return dir;
  struct stat st;
  if (fstat(dir.fd(), &st) != 0) return Outcome<Dir>::failure(os_error::text(errno));
  static const uid_t user = geteuid();  // the editor never changes its account
  if (rules.own_only && st.st_uid != user) return Outcome<Dir>::failure(rules.foreign_message);
  if ((st.st_mode & rules.closed_bits) != 0 && fchmod(dir.fd(), st.st_mode & 07777 & ~rules.closed_bits) != 0)
    return Outcome<Dir>::failure(os_error::text(errno));
  return dir;
}

}  // namespace

Outcome<Dir> Dir::duplicate() const {
  OwnedFd fd(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd) return Outcome<Dir>::failure(os_error::text(errno));
  return Dir(std::move(fd), path_, *rules_);
}

Outcome<Dir> open_folder(const std::string& path, const FolderRules& rules) {
  OwnedFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Outcome<Dir>::failure(os_error::text(errno));
  return claimed(std::move(fd), path, rules);
}

Outcome<Dir> open_child(const Dir& parent, const std::string& name, bool create, const FolderRules* rules) {
  using Result = Outcome<Dir>;
  const FolderRules& held = rules ? *rules : parent.rules();
  if (create && mkdirat(parent.fd(), name.c_str(), held.create_mode) != 0 && errno != EEXIST)
    return Result::failure(os_error::text(errno));
  OwnedFd fd(openat(parent.fd(), name.c_str(), FOLDER_FLAGS));
  if (fd) return claimed(std::move(fd), joined(parent.path(), name), held);
  int err = errno;
  // O_NOFOLLOW with O_DIRECTORY answers ELOOP or ENOTDIR for a link; the
  // entry itself tells which case this is.
  if (err == ELOOP || err == ENOTDIR) {
    struct stat st;
    if (fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return Result::failure(held.link_message);
      if (!S_ISDIR(st.st_mode)) return Result::failure(held.not_folder_message);
    }
  }
  return Result::failure(os_error::text(err));
}

void remove_if_stale(const Dir& dir, const std::string& name) {
  if (!file_io::is_temporary_name(name)) return;
  struct stat st;
  if (stat_entry(dir, name, st) != 0 || !S_ISREG(st.st_mode)) return;
  auto written = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
  if (std::chrono::system_clock::now() - written >= STALE_TEMPORARY) unlinkat(dir.fd(), name.c_str(), 0);
}

int stat_entry(const Dir& dir, const std::string& name, struct stat& st) {
  return fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

Outcome<std::string> read_entry(const Dir& dir, const std::string& name, std::size_t limit) {
  using Result = Outcome<std::string>;
  // Non-blocking, so a pipe planted under a node file's name cannot hold the worker.
  OwnedFd fd(openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return Result::failure(errno == ELOOP ? LINK_OR_OUTSIDE : os_error::text(errno));
  struct stat st;
  int err = 0;
  if (fstat(fd.get(), &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  if (err != 0) return Result::failure(os_error::text(err));
  return file_io::read_bounded(fd.get(), limit);
}

Failure for_each_entry(const Dir& dir, const std::function<Failure(const std::string& name, mode_t type)>& visit) {
  // A fresh open of the same folder: the stream gets its own position and
  // descriptor, so the folder's stays usable and can be listed again.
  OwnedFd fd(openat(dir.fd(), ".", FOLDER_FLAGS));
  if (!fd) return os_error::text(errno);
  DIR* stream = fdopendir(fd.get());
  if (!stream) return os_error::text(errno);
  fd.release();  // closedir closes it
  Failure outcome;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(stream);
    if (!entry) {
      if (errno != 0) outcome = os_error::text(errno);
      break;
    }
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    mode_t type = 0;
    switch (entry->d_type) {
      case DT_DIR: type = S_IFDIR; break;
      case DT_REG: type = S_IFREG; break;
      case DT_LNK: type = S_IFLNK; break;
      default: {
        struct stat st;
        if (int e = stat_entry(dir, name, st)) {
          if (e == ENOENT) continue;
          outcome = os_error::text(e);
          break;
        }
        type = st.st_mode & S_IFMT;
      }
    }
    if (outcome) break;
    if ((outcome = visit(name, type))) break;
  }
  closedir(stream);
  return outcome;
}

}  // namespace library
