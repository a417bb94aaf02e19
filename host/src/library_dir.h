#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "outcome.h"
#include "project.h"

// Folders of the node library held open by descriptor. Everything below a
// folder is reached one name at a time through its descriptor and never
// through a symbolic link, so a link planted in the library (or swapped in
// while a command runs) cannot lead a read, write or removal outside it.
namespace library {

inline const std::string LINK_OR_OUTSIDE = "节点库不读取链接或目录外的路径。";
inline const std::string NOT_A_FOLDER = "节点库路径不是目录。";

// The most one node file read may hold; a larger file counts as unreadable.
inline constexpr std::size_t MAX_NODE_FILE_BYTES = 64 * 1024 * 1024;

class Dir {
 public:
  Dir() = default;
  Dir(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Dir(Dir&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();

  int fd() const { return fd_; }
  // The folder's path as messages name it.
  const std::string& path() const { return path_; }
  project::FolderTarget target(const std::string& name) const { return {fd_, path_, name}; }
  // A second descriptor of the same folder.
  Outcome<Dir> duplicate() const;

 private:
  int fd_ = -1;
  std::string path_;
};

// Opens a folder by its path; the bare system reason on failure.
Outcome<Dir> open_folder(const std::string& path);

// The folder `name` inside `parent`, made first (0777 less the umask) when
// `create` is set. A link fails with LINK_OR_OUTSIDE, anything but a folder
// with NOT_A_FOLDER, a missing entry with the system's reason.
Outcome<Dir> open_child(const Dir& parent, const std::string& name, bool create);

// The entry's status without following a link; 0 or the errno.
int stat_entry(const Dir& dir, const std::string& name, struct stat& st);

// The bytes of a regular file inside the folder, at most `limit` of them
// (EFBIG's reason past it). A link fails with LINK_OR_OUTSIDE, a folder or
// another kind of file with the system's reason.
Outcome<std::string> read_entry(const Dir& dir, const std::string& name, std::size_t limit = MAX_NODE_FILE_BYTES);

// Each entry's name and file type bits (S_IFDIR, S_IFREG, S_IFLNK, ...) in the
// order the system lists them; entries that vanish meanwhile are left out. A
// failure to list or to learn a type ends the walk with the system's reason;
// so does the first error the visitor returns.
Status for_each_entry(const Dir& dir, const std::function<Status(const std::string& name, mode_t type)>& visit);

}  // namespace library
