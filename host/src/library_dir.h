#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "file_io.h"
#include "outcome.h"
#include "owned_fd.h"

// Folders of the node library held open by descriptor. Everything below a
// folder is reached one name at a time through its descriptor and never
// through a symbolic link, so a link planted in the library (or swapped in
// while a command runs) cannot lead a read, write or removal outside it.
namespace library {

inline const std::string LINK_OR_OUTSIDE = "节点库不读取链接或目录外的路径。";
inline const std::string NOT_A_FOLDER = "节点库路径不是目录。";
inline const std::string FOREIGN_FOLDER = "节点库文件夹属于其他用户，不予使用。";

// What a folder opened through a Dir must satisfy; the folders below it
// inherit the rules of the folder they were opened from.
struct FolderRules {
  mode_t create_mode;  // for folders made here, less the umask
  // Permission bits an existing folder loses when it is opened.
  mode_t closed_bits;
  // A folder of another account is refused rather than used.
  bool own_only;
  std::string link_message;
  std::string not_folder_message;
  std::string foreign_message;
};

// The library's folders: shared as the umask allows, never writable by every
// account, and the user's own.
inline const FolderRules LIBRARY_FOLDERS{0777, S_IWOTH, true, LINK_OR_OUTSIDE, NOT_A_FOLDER, FOREIGN_FOLDER};
// Folders the editor reads or writes into but does not own (an older library,
// the user's chosen data folder): taken as they are.
inline const FolderRules USER_FOLDERS{0777, 0, false, LINK_OR_OUTSIDE, NOT_A_FOLDER, ""};

// Temporary files the editor left behind (named as file_io::temporary_name
// names them) are removed from its own folders once they are this old; a
// write under way renames its file within moments.
inline constexpr std::chrono::minutes STALE_TEMPORARY{10};

// The most one node file read may hold; a larger file counts as unreadable.
inline constexpr std::size_t MAX_NODE_FILE_BYTES = 64 * 1024 * 1024;

class Dir {
 public:
  Dir() = default;
  Dir(OwnedFd fd, std::string path, const FolderRules& rules)
      : fd_(std::move(fd)), path_(std::move(path)), rules_(&rules) {}

  int fd() const { return fd_.get(); }
  // The folder's path as messages name it.
  const std::string& path() const { return path_; }
  const FolderRules& rules() const { return *rules_; }
  file_io::FolderTarget target(const std::string& name) const { return {fd_.get(), path_, name}; }
  // A second descriptor of the same folder.
  Outcome<Dir> duplicate() const;

 private:
  OwnedFd fd_;
  std::string path_;
  const FolderRules* rules_ = &USER_FOLDERS;
};

// Opens a folder by its path, following links on the way, and holds it to
// the rules; the bare system reason on failure.
Outcome<Dir> open_folder(const std::string& path, const FolderRules& rules);

// The folder `name` inside `parent`, made first when `create` is set, held to
// `rules` (the parent's when null). A link fails with the rules' link message,
// anything but a folder with their not-a-folder message, a folder of another
// account with their foreign message when they refuse one, a missing entry
// with the system's reason.
Outcome<Dir> open_child(const Dir& parent, const std::string& name, bool create, const FolderRules* rules = nullptr);

// Deletes the entry when it is a regular file under the editor's temporary
// name that is older than STALE_TEMPORARY; anything else is left alone.
void remove_if_stale(const Dir& dir, const std::string& name);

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
Failure for_each_entry(const Dir& dir, const std::function<Failure(const std::string& name, mode_t type)>& visit);

}  // namespace library
