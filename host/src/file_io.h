#pragma once
#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json_text.h"
#include "outcome.h"
#include "owned_fd.h"

// Reading and writing files whole, as every host module does: bounded reads,
// writes that appear complete or not at all, and the JSON reading of them.
namespace file_io {

inline constexpr int MAX_JSON_DEPTH = json_text::MAX_DEPTH;

// What every reader of a document skips before its value, in any number and
// mix: white space and line terminators as a script's trimStart sees them, the
// byte-order mark among them, so a text the front end reads is read here too.
std::string_view skip_leading_space(std::string_view text);

// Parses a JSON text after its leading space, refusing anything after the
// value, out-of-range numbers and nesting of MAX_JSON_DEPTH levels or more. Escaped lone surrogates, which the front end writes for a lone
// surrogate in a text, are kept in the code point's three-byte form: texts
// compare as the front end's do, but are not UTF-8 until made valid.
std::optional<nlohmann::json> parse_json(std::string_view text);

// Everything left to read from an open descriptor, at most `limit` bytes; the
// error is the bare system reason. A regular file larger than `limit` is
// refused unread; one that grows meanwhile, or one without a size (a device,
// a pipe), is cut off one byte past it. Both answer the file-too-large reason.
Outcome<std::string> read_bounded(int fd, size_t limit);

// The reason a read gives for a path naming neither a regular file nor a
// folder: a pipe, a socket or a device, whose open or read could wait for
// another process indefinitely.
inline constexpr std::string_view NOT_REGULAR_FILE = "not a regular file";

// The kind of file `path` names, links followed (its S_IFMT bits), or 0 when
// it cannot be told; the open that follows then gives the reason.
mode_t kind_by_path(const std::string& path);

// A pipe, a socket or a device: opening one can wake or wait for the process
// at its other end, or set a device going, so it is refused by its kind
// before it is opened.
bool is_special(mode_t kind);

// The longest an open waits for another process to give up a lease it holds
// on the file (a file server's on a shared file, say); none, the default,
// waits the system's lease-break time, as a plain open does. Set by tests.
extern std::optional<std::chrono::milliseconds> lease_wait_limit;

// `path` opened with `flags` and O_NONBLOCK, so no pipe holds the open; errno
// tells a failure. A file leased by another process is opened again and again
// while the system asks that process to let go, as long as a plain open would
// wait for it, and that open's answer given after.
OwnedFd open_without_waiting(const std::string& path, int flags);

// `path` opened for reading, links followed, if it is a regular file; else the
// bare reason, a folder's being the system's is-a-directory one, as its read
// would give. A path naming a pipe, a socket or a device is refused unopened;
// the open never waits but for a lease (see open_without_waiting), and the
// kind is checked again on the open descriptor, so nothing swapped in after
// the check by path gets read.
Outcome<OwnedFd> open_regular(const std::string& path);

// The whole regular file as bytes, opened by open_regular; the error is the
// bare reason. A file larger than `limit` is refused with the system's
// file-too-large reason, unread.
Outcome<std::string> read_file(const std::string& path, size_t limit);

// A write under way, from its temporary file's creation until that file is
// renamed into place or deleted: the process waits for it before it exits.
class WriteUnderWay {
 public:
  // None once the process is leaving (see finish_writes).
  static std::optional<WriteUnderWay> begin();
  WriteUnderWay(WriteUnderWay&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  WriteUnderWay& operator=(WriteUnderWay&&) = delete;
  ~WriteUnderWay();

 private:
  WriteUnderWay() : held_(true) {}
  bool held_;
};

// Waits until no write is under way and lets none start from then on: the
// process exits next, which would cut a write off halfway and leave its
// temporary file behind. A write refused so fails before it creates anything.
void finish_writes();

// A temporary file beside a target, fully written and flushed. Dropping it
// without commit_* deletes it. Its name and the targets are resolved against
// the folder descriptor it was staged in (the current directory for paths).
class StagedFile {
 public:
  StagedFile(int dirfd, std::string path, OwnedFd fd, WriteUnderWay under_way)
      : dirfd_(dirfd), path_(std::move(path)), fd_(std::move(fd)), under_way_(std::move(under_way)) {}
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  ~StagedFile();

  const std::string& path() const { return path_; }
  // Renames over the target, replacing whatever is there. errno-style code on failure.
  int replace(const std::string& target);
  // Renames onto the target only when nothing is there.
  int create(const std::string& target);

 private:
  void discard();
  int dirfd_;
  std::string path_;
  OwnedFd fd_;
  WriteUnderWay under_way_;
};

Outcome<StagedFile> staged_write(const std::string& target, std::string_view bytes, bool flush = true);

// What the failures of stage begin with; empty for the bare system reasons.
struct StageTexts {
  std::string_view create = "无法创建文件：";
  std::string_view write = "无法写入项目：";
};

// Creates, fills and (unless `flush` is false) flushes a temporary file in a
// folder: `dirfd` with names relative to it, or AT_FDCWD with `folder` absolute
// and names joined to it.
Outcome<StagedFile> stage(int dirfd, const std::string& folder, std::string_view bytes, StageTexts texts = {},
                          bool flush = true);
Failure write(const std::string& target, std::string_view bytes);
// Replaces a file that only running processes read (a marker, a reply): it
// appears whole, as with write, but is not flushed to the disk, since after a
// crash it means nothing.
Failure write_transient(const std::string& target, std::string_view bytes);
Failure write_new(const std::string& target, std::string_view bytes);

// A file named inside an open folder. Writes through it resolve nothing but the
// name against the descriptor, so no link on the way can redirect them; `shown`
// is the folder's path as messages name it.
struct FolderTarget {
  int dirfd;
  std::string shown;
  std::string name;
};

Failure write_at(const FolderTarget& target, std::string_view bytes);
Failure write_new_at(const FolderTarget& target, std::string_view bytes);

// The name of every temporary entry the editor makes: this prefix and
// TEMPORARY_RANDOM random letters and digits. Sweeps remove only names of
// exactly this form, which no other program makes, so a hidden file of the
// user's or of another program (".tmpbackup", ".tmpAbC123") is never taken
// for a leftover of the editor's.
inline constexpr std::string_view TEMPORARY_PREFIX = ".kelvaris-tmp-";
inline constexpr size_t TEMPORARY_RANDOM = 12;
std::string temporary_name();
// The name has the form temporary_name gives.
bool is_temporary_name(std::string_view name);

// When set, called with a temporary file's path (as messages name it) once
// the file is written in full, before it is renamed into place, so a test can
// stop the process there.
extern void (*staged_step)(const std::string& temporary);

}  // namespace file_io
