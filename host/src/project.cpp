#include "project.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "file_formats.h"
#include "file_io.h"
#include "os_error.h"
#include "ready_threads.h"
#include "utf8.h"

namespace project {
namespace {

using file_io::skip_leading_space;

const std::string NOT_A_PROJECT_FILE = "项目路径必须指向项目文件。";
const std::string NOT_WRITABLE = "原项目路径不是可写文件。";

// The replaced file's blocks are freed when its last descriptor closes, which
// on a file system that discards freed blocks takes milliseconds per 10 MB:
// that happens after the answer, on another thread. Should no thread start,
// the descriptor closes here as the callable is dropped.
void close_later(OwnedFd fd) {
  auto held = std::make_shared<OwnedFd>(std::move(fd));
  std::function<void()> close = [held] { held->reset(); };
  if (ready_threads::try_run(std::move(close))) return;
  try {
    std::thread(std::move(close)).detach();
  } catch (const std::system_error&) {
  }
}

// Most projects pass the quick gate. Any other text is read exactly, keeping
// only the members the format rules read: the rest is checked against the
// grammar and dropped, so even a very large project needs little memory.
Failure validate_text(std::string_view text, bool padded) {
  text = skip_leading_space(text);
  if (text.size() <= QUICK_GATE_BYTES && file_formats::project_passes_quickly(text, padded)) return std::nullopt;
  auto tree = json_text::parse_tree(text, file_formats::read_by_rules);
  if (!tree) return "项目文件不是有效的 JSON。";
  if (auto e = file_formats::check_project(*tree)) return e->fmt();
  return std::nullopt;
}

// The cached pages of a regular file about to be replaced go back to the
// system before the new copy takes its own: on a virtual machine, memory the
// system has not handed out for a while can cost milliseconds a megabyte to
// touch again, memory just given back does not. Only a hint: the file itself
// is neither written nor read, and anything but a regular file is left alone.
void give_back_cached_pages(const std::string& path) {
  if (!S_ISREG(file_io::kind_by_path(path))) return;
  OwnedFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd) posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace

Failure validate(std::string_view text) { return validate_text(text, false); }

Outcome<std::string> read(const std::string& path) {
  using Result = Outcome<std::string>;
  auto text = file_io::read_file(path, MAX_PROJECT_BYTES);
  if (!text.ok() && text.error() == file_io::NOT_REGULAR_FILE) return Result::failure(NOT_A_PROJECT_FILE);
  if (!text.ok()) return Result::failure("无法读取项目：" + text.error());
  if (!utf8::valid(text.value())) return Result::failure("无法读取项目：stream did not contain valid UTF-8");
  if (auto e = validate(text.value())) return Result::failure(*e);
  return text;
}

Failure write_existing(const std::string& target, const std::string& text) {
  // The text is checked while its copy is staged beside the target, so a large
  // project costs about what its bytes take to reach the disk. The target is
  // opened for writing only once the check passed, and nothing replaces it
  // before both are done; on any failure the staged copy is deleted. A text
  // the frame decoded in place keeps the rest of its buffer after it: the
  // check may read past its end.
  bool padded = text.capacity() - text.size() >= 64;
  give_back_cached_pages(target);
  auto check = ready_threads::beside([&text, padded] { return validate_text(text, padded); });
  auto staged = file_io::staged_write(target, text);
  if (auto invalid = check.get()) return invalid;

  // A pipe or a device is refused unopened: opening a pipe would hold the
  // worker until a reader comes, or wake one that waits; a device's open can
  // set it going. A socket's open touches nothing: the system refuses it.
  mode_t kind = file_io::kind_by_path(target);
  if (file_io::is_special(kind) && !S_ISSOCK(kind)) return NOT_WRITABLE;
  // Held open until the new file is in place: see close_later. Never waiting
  // but for a lease, as a pipe swapped in since would hold a plain open; the
  // system refuses a pipe without a reader so instead.
  OwnedFd old_file = file_io::open_without_waiting(target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (!old_file) {
    int err = errno;
    if (err == ENXIO && S_ISFIFO(file_io::kind_by_path(target))) return NOT_WRITABLE;
    return "无法写入原项目文件：" + os_error::text(err);
  }
  struct stat st;
  if (fstat(old_file.get(), &st) != 0) return os_error::text(errno);
  if (!S_ISREG(st.st_mode)) return NOT_WRITABLE;
  if (!staged.ok()) return staged.error();
  if (int err = staged.value().replace(target)) return "无法保存项目：" + os_error::text(err);
  close_later(std::move(old_file));
  return std::nullopt;
}

}  // namespace project
