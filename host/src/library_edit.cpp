// library_edit and library_cache_account: every change of the library on disk.
#include <fcntl.h>
#include <sys/file.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <thread>

#include "file_formats.h"
#include "file_io.h"
#include "library.h"
#include "os_error.h"
#include "owned_fd.h"
#include "system_library.h"
#include "utf8.h"

namespace library {
namespace {

using json = nlohmann::json;

const std::string MISSING_DESTINATION = "缺少目标文件名。";

// The advisory lock on ".library.lock", held while the object lives. flock
// locks belong to the open file, so two workers of one process exclude each
// other as two processes do.
class LibraryLock {
 public:
  explicit LibraryLock(OwnedFd fd) : fd_(std::move(fd)) {}

 private:
  OwnedFd fd_;
};

Outcome<LibraryLock> take_lock(const Dir& root, std::chrono::milliseconds wait) {
  using Result = Outcome<LibraryLock>;
  OwnedFd fd(openat(root.fd(), ".library.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return Result::failure(os_error::text(errno));
  // Polled rather than blocking, so a holder that never lets go costs this
  // worker a few seconds and the user a clear message, not the worker itself.
  auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(2);
  for (int attempt = 1;; attempt++) {
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return Result(LibraryLock(std::move(fd)));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Result::failure(os_error::text(errno));
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Result::failure(LOCK_TIMEOUT_MESSAGE);
    if (lock_retry) lock_retry(attempt);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Deletes a node file, never through a link.
Failure remove_file(const FileInFolder& file) {
  struct stat st;
  if (int err = stat_entry(file.folder, file.name, st)) return os_error::text(err);
  if (S_ISLNK(st.st_mode)) return LINK_OR_OUTSIDE;
  if (unlinkat(file.folder.fd(), file.name.c_str(), 0) != 0) return os_error::text(errno);
  return std::nullopt;
}

// The text of an existing node file inside the library.
Outcome<std::string> read_text(const FileInFolder& file) {
  auto bytes = read_entry(file.folder, file.name);
  if (bytes.ok() && !utf8::valid(bytes.value()))
    return Outcome<std::string>::failure("stream did not contain valid UTF-8");
  return bytes;
}

// renameat2 without replacing. A file system without the flag gets a plain
// rename once the target is seen absent: every library edit holds the lock,
// so no other edit can create it in between.
int rename_noreplace(const FileInFolder& from, const FileInFolder& to) {
  int from_fd = from.folder.fd(), to_fd = to.folder.fd();
  const char* from_name = from.name.c_str();
  const char* to_name = to.name.c_str();
  if (syscall(SYS_renameat2, from_fd, from_name, to_fd, to_name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st;
  if (fstatat(to_fd, to_name, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(from_fd, from_name, to_fd, to_name) == 0 ? 0 : errno;
}

void reached(std::string_view step) {
  if (relocation_step) relocation_step(step);
}

// Moves a node file with one rename that never replaces, so that wherever the
// process stops the library holds the file at one place, never at both. A new
// text is staged beside the destination first and renamed over the moved file
// last; in between the file keeps its old text.
Failure relocate_definition(const FileInFolder& source, const FileInFolder& destination,
                           std::optional<std::string_view> text) {
  const std::string failed = "无法另存为项目：";
  std::optional<file_io::StagedFile> staged;
  if (text) {
    auto made = file_io::stage(destination.folder.fd(), destination.folder.path(), *text);
    if (!made.ok()) return made.error();
    staged.emplace(std::move(made.value()));
    reached("staged");
  }
  if (int err = rename_noreplace(source, destination)) return failed + os_error::text(err);
  if (!staged) return std::nullopt;
  reached("moved");
  if (int err = staged->replace(destination.name)) {
    rename_noreplace(destination, source);  // the old text goes back where it was
    return failed + os_error::text(err);
  }
  return std::nullopt;
}

// The text to store for "write" and "replace", after the format and identity checks.
Outcome<std::string> checked_definition(const Dir& root, const Edit& e, bool check_identity) {
  using Result = Outcome<std::string>;
  if (!e.contents) return Result::failure(MISSING_DEFINITION_MESSAGE);
  const std::string& contents = *e.contents;
  if (is_system_node(contents)) return Result::failure(READ_ONLY_MESSAGE);
  auto value = file_io::parse_json(contents);
  if (!value) return Result::failure("节点文件不是有效的 JSON。");
  if (auto problem = file_formats::check_definition(*value, *value, nullptr)) return Result::failure(problem->fmt());
  if (check_identity) {
    const std::string* excluded = e.action == "replace" ? &e.path : nullptr;
    if (auto clash = check_definition_identity(root, contents, excluded)) return Result::failure(*clash);
  }
  if (!file_formats::stamp_node_header(*value)) return contents;
  return value->dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Failure replace_definition(const Dir& root, const Edit& e, const FileInFolder& file, const std::string& text) {
  struct stat st;
  if (int err = stat_entry(file.folder, file.name, st)) return os_error::text(err);
  if (S_ISLNK(st.st_mode)) return LINK_OR_OUTSIDE;
  auto current = read_text(file);
  if (!current.ok()) return current.error();
  auto before = stored_identity(current.value());
  auto after = stored_identity(*e.contents);
  if (!before || !after || before->id != after->id) return CHANGED_MESSAGE;
  if (!e.destination) return MISSING_DESTINATION;
  if (*e.destination == e.path) return file_io::write_at(file.folder.target(file.name), text);
  auto destination = json_path(root, *e.destination);
  if (!destination.ok()) return destination.error();
  return relocate_definition(file, destination.value(), text);
}

Failure apply(const Dir& root, const Edit& e) {
  if (e.action == "folder" || e.action == "remove-folder") {
    auto segments = parts(e.path);
    if (!segments.ok()) return segments.error();
    bool create = e.action == "folder";
    std::string last = segments.value().back();
    if (!create) segments.value().pop_back();
    auto folder = directory(root, segments.value(), create);
    if (!folder.ok()) return folder.error();
    if (create) return std::nullopt;
    // The folder itself must be a real folder, then it goes if it is empty.
    auto target = open_child(folder.value(), last, false);
    if (!target.ok()) return target.error();
    if (unlinkat(folder.value().fd(), last.c_str(), AT_REMOVEDIR) != 0) return os_error::text(errno);
    return std::nullopt;
  }
  auto file = json_path(root, e.path);
  if (!file.ok()) return file.error();
  if (e.action == "remove") return remove_file(file.value());
  if (e.action == "move") {
    struct stat st;
    if (int err = stat_entry(file.value().folder, file.value().name, st)) return os_error::text(err);
    if (S_ISLNK(st.st_mode)) return LINK_OR_OUTSIDE;
    if (!e.destination) return MISSING_DESTINATION;
    auto destination = json_path(root, *e.destination);
    if (!destination.ok()) return destination.error();
    // The file moves as it is, but only a readable node file moves at all.
    if (auto text = read_text(file.value()); !text.ok()) return text.error();
    return relocate_definition(file.value(), destination.value(), std::nullopt);
  }
  if (e.action == "write") {
    struct stat st;
    bool exists = stat_entry(file.value().folder, file.value().name, st) == 0;
    if (exists && e.skip_existing) return std::nullopt;
    // A file this edit creates obeys the identity rules, skipExisting or not.
    auto text = checked_definition(root, e, true);
    if (!text.ok()) return text.error();
    return file_io::write_new_at(file.value().folder.target(file.value().name), text.value());
  }
  if (e.action == "replace") {
    auto text = checked_definition(root, e, true);
    if (!text.ok()) return text.error();
    return replace_definition(root, e, file.value(), text.value());
  }
  return "未知的节点库操作。";
}

bool is_hex_key(std::string_view key) {
  if (key.size() != 64) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

void (*relocation_step)(std::string_view step) = nullptr;
void (*lock_retry)(int attempt) = nullptr;

std::optional<Identity> stored_identity(std::string_view text) {
  auto value = file_io::parse_json(text);
  if (!value || !value->is_object()) return std::nullopt;
  auto id = value->find("id");
  auto title = value->find("title");
  if (id == value->end() || !id->is_string() || title == value->end() || !title->is_string()) return std::nullopt;
  return Identity{id->get<std::string>(), system_library::name_key(title->get<std::string>())};
}

bool is_system_node(std::string_view text) {
  auto value = file_io::parse_json(text);
  if (!value || !value->is_object()) return false;
  auto id = value->find("id");
  return id != value->end() && id->is_string() && system_library::is_system_id(id->get<std::string>());
}

Failure check_definition_identity(const Dir& root, std::string_view contents, const std::string* excluded) {
  auto identity = stored_identity(contents);
  if (!identity) return MISSING_DEFINITION_MESSAGE;
  if (system_library::is_system_name(identity->key)) return DUPLICATE_NAME_MESSAGE;
  auto listing = scan(root);
  if (!listing.ok()) return listing.error();
  for (const LibraryFile& file : listing.value().files) {
    if (excluded && file.path == *excluded) continue;
    auto other = stored_identity(file.contents);
    if (!other) continue;
    if (other->id == identity->id) return DUPLICATE_ID_MESSAGE;
    if (other->key == identity->key) return DUPLICATE_NAME_MESSAGE;
  }
  return std::nullopt;
}

Failure edit(const Edit& e, std::chrono::milliseconds lock_wait) {
  // The built-in folder is refused before any disk access.
  bool moves = e.action == "replace" || e.action == "move";
  const std::string& target = moves ? e.destination.value_or("") : e.path;
  if (e.action != "remove" && system_library::is_reserved_library_folder(target)) return READ_ONLY_MESSAGE;
  auto folder = open_root();
  if (!folder.ok()) return folder.error();
  auto lock = take_lock(folder.value(), lock_wait);
  if (!lock.ok()) return lock.error();
  return apply(folder.value(), e);
}

Failure cache_account(std::string_view key, std::string_view contents) {
  if (!is_hex_key(key)) return "云端节点库账号标识无效。";
  auto data = data_dir();
  if (!data.ok()) return data.error();
  std::error_code ec;
  std::filesystem::create_directories(data.value(), ec);
  if (ec) return os_error::text(ec.value());
  std::unique_ptr<char, decltype(&free)> resolved(realpath(data.value().c_str(), nullptr), &free);
  if (!resolved) return os_error::text(errno);
  auto base = open_folder(resolved.get(), USER_FOLDERS);
  if (!base.ok()) return base.error();
  auto copies = open_child(base.value(), "cloud-libraries", true, &LIBRARY_FOLDERS);
  if (!copies.ok()) return copies.error();
  for_each_entry(copies.value(), [&](const std::string& name, mode_t type) -> Failure {
    if (type == S_IFREG) remove_if_stale(copies.value(), name);
    return std::nullopt;
  });
  return file_io::write_at(copies.value().target(std::string(key) + ".json"), contents);
}

}  // namespace library
