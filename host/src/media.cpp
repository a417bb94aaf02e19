/*
 * Opens links from comments with the desktop's default program, and picks and reads picture files
 * for the page. Link and image targets both go through local_path, which makes them absolute, with
 * relative ones placed beside the project file. Opening then resolves the real file and refuses
 * programs before system_open runs; reading checks the extension first, then the kind of file and
 * its size. Failures travel back as message text, which the command functions turn into replies.
 */
#include "media.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "dialogs.h"
#include "file_io.h"
#include "link_url.h"
#include "os_error.h"
#include "picture_limits.h"
#include "utf8.h"

// Passed to the child in system_open, so the opener inherits the editor's environment, such as the
// display to use.
extern char** environ;

namespace media {
namespace {

using dispatcher::Call;
using dispatcher::Reply;

const std::string INVALID_PATH = "本地路径无效。";
const std::string LINK_TYPE = "这个链接类型无法打开。";
const std::string BLOCKED = "链接不能直接运行程序、脚本或快捷方式。";
const std::string NOT_AN_IMAGE = "图片路径必须指向图片文件。";

template <size_t N>
bool listed(const std::array<const char*, N>& list, const std::string& ext) {
  // The match is exact, so callers pass what extension() returns, already in lower case.
  return std::find(list.begin(), list.end(), ext) != list.end();
}

std::optional<std::string> optional_text(const Call& call, const char* key) {
  if (!call.has(key)) return std::nullopt;
  return call.text(key);
}

bool is_file_url(std::string_view text) {
  static constexpr std::string_view FILE = "file:";
  if (text.size() < FILE.size()) return false;
  for (size_t i = 0; i < FILE.size(); i++) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != FILE[i]) return false;
  }
  return true;
}

// The folder holding the project file, or nothing when the path has none.
std::optional<std::string> parent_folder(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string_view::npos) return std::nullopt;
  // "/home/u/p.json" gives "/home/u", "/p.json" gives "/", and a bare "p.json" has no folder to
  // offer.
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::optional<std::string> canonical(const std::string& path, int& err) {
  // With a null buffer realpath allocates the result, which the unique_ptr releases with free. err
  // is written only on failure.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) {
    err = errno;
    return std::nullopt;
  }
  return std::string(resolved.get());
}

// Success is sent as a JSON null.
Reply answer(const Failure& failure) { return failure ? Reply::fail(*failure) : Reply::json(nullptr); }

// A plain path, a file URL or a text in a scheme we do not open.
Reply open_local(const std::string& target, const std::optional<std::string>& project_path) {
  auto path = local_path(target, project_path);
  if (!path.ok()) return Reply::fail(path.error());
  int err = 0;
  // Symbolic links are resolved first, so the tests below judge the file that will really be
  // opened: a link notes.txt pointing to run.sh is judged as run.sh.
  auto real = canonical(path.value(), err);
  struct stat st;
  // errno is saved before the reset, as freeing the string may overwrite it.
  if (real && stat(real->c_str(), &st) != 0) err = errno, real.reset();
  if (!real) return Reply::fail("无法定位链接文件：" + os_error::text(err));
  // Folders are settled before the program tests: their execute bits only mean they may be
  // entered, and a folder's name should not block it.
  if (S_ISDIR(st.st_mode)) return answer(system_open(*real));
  // An executable file is a program whatever its name: on Linux scripts and
  // binaries rarely carry a telling extension.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return Reply::fail(BLOCKED);
  // Catches files without an execute bit that another program would run because of their type.
  if (listed(BLOCKED_LINK_EXTENSIONS, extension(*real))) return Reply::fail(BLOCKED);
  return answer(system_open(*real));
}

}  // namespace

std::optional<std::string_view> file_extension(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  // The last dot of ".." is at index 1, so without this line it would count as a name with an
  // empty extension. Names such as ".bashrc" are caught below by dot == 0, while "name." does have
  // an extension, an empty one.
  if (name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// No extension, an empty one and one that is not valid UTF-8 all give "". "PHOTO.JPG" gives "jpg".
std::string extension(std::string_view path) {
  auto ext = file_extension(path);
  if (!ext || !utf8::valid(*ext)) return "";
  std::string out(*ext);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Works on the text alone and never touches the disk, so the path returned may not exist and a
// relative one may still hold "..". With the project "/home/u/p.json", "img/a.png" becomes
// "/home/u/img/a.png".
Outcome<std::string> local_path(std::string_view text, const std::optional<std::string>& project_path) {
  using Result = Outcome<std::string>;
  if (text.empty() || utf8::first_control(text)) return Result::failure(INVALID_PATH);
  // The prefix of a Windows device path, refused here rather than taken for a relative name.
  if (text.starts_with("\\\\.\\")) return Result::failure(INVALID_PATH);
  std::string path;
  if (is_file_url(text)) {
    auto decoded = link_url::file_path(text);
    if (!decoded) return Result::failure("文件链接无效。");
    path = std::move(*decoded);
  } else {
    path = text;
  }
  if (path.starts_with('/')) return path;
  // The frame refuses a NUL in the project path too; the path built here goes
  // to the system as a C string, which would end at the NUL.
  if (project_path && project_path->find('\0') != std::string::npos) return Result::failure(INVALID_PATH);
  auto folder = project_path ? parent_folder(*project_path) : std::nullopt;
  if (!folder) return Result::failure("相对路径需要已打开或已保存的本地项目。");
  // The root folder already ends in a slash; adding another would start the path with "//".
  return (*folder == "/" ? "/" : *folder + "/") + path;
}

Failure system_open(const std::string& target) {
  // An argument vector, never a shell: the target is one argument, whatever it holds.
  std::string program = "xdg-open";
  // posix_spawnp wants pointers to non-const char, hence the cast. Both strings outlive the call.
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid;
  // The error number is the return value here; errno is not what reports the failure.
  if (int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ))
    return "系统无法打开此链接：" + os_error::text(err);
  int status = 0;
  // Blocks the calling thread until xdg-open exits, and reaps the child so that no zombie is left.
  // A signal that interrupts the wait only restarts it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "系统无法打开此链接，请检查默认程序设置。";
  }
  // A non-zero exit and a death by signal both count as failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return "系统无法打开此链接，请检查默认程序设置。";
}

Outcome<std::string> image_path(std::string_view target, const std::optional<std::string>& project_path) {
  auto path = local_path(target, project_path);
  if (!path.ok()) return path;
  // Judges the name only; read_image looks at the file itself.
  if (!listed(IMAGE_EXTENSIONS, extension(path.value()))) return Outcome<std::string>::failure("本地图片格式不受支持。");
  return path;
}

std::string image_too_large() { return "无法读取图片：" + os_error::text(EFBIG); }

Outcome<std::string> read_image(const std::string& path, size_t limit) {
  using Result = Outcome<std::string>;
  // Only a regular file is an image, whatever the permissions of anything
  // else; a pipe is never opened, which would wake a process at its other end.
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (stat(path.c_str(), &st) != 0) return Result::failure("无法读取图片：" + os_error::text(errno));
  if (!S_ISREG(st.st_mode)) return Result::failure(NOT_AN_IMAGE);
  // The open file's kind is checked again, for anything swapped in since.
  auto bytes = file_io::read_file(path, limit);
  // Outcome carries its error as text, so the two cases are told apart by comparing messages. Both
  // sides must keep the same wording, or a folder would be reported as a read error.
  if (!bytes.ok() && (bytes.error() == file_io::NOT_REGULAR_FILE || bytes.error() == os_error::text(EISDIR)))
    return Result::failure(NOT_AN_IMAGE);
  if (!bytes.ok()) return Result::failure("无法读取图片：" + bytes.error());
  return bytes;
}

Reply read_image_path(const Call& call) {
  auto path = image_path(call.text("target"), optional_text(call, "projectPath"));
  if (!path.ok()) return Reply::fail(path.error());
  auto bytes = read_image(path.value(), picture_limits::MAX_FILE_BYTES);
  if (!bytes.ok()) return Reply::fail(bytes.error());
  // The picture goes back as raw bytes, not wrapped in JSON.
  return Reply::raw(std::move(bytes.value()));
}

Reply choose_image_path(const Call& call) {
  bool chinese = call.has("language") && call.text("language") == "zh-CN";
  Dialogs::Filter filter{chinese ? "图片" : "Images", {IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end()}};
  auto chosen = call.injected.dialogs->pick_open(chinese ? "选择图片路径" : "Choose image path", filter);
  // A cancelled dialog is no error: the page gets a JSON null.
  if (!chosen) return Reply::json(nullptr);
  // File names on Linux may hold any bytes, while JSON text must be valid UTF-8.
  return Reply::json(utf8::make_valid(*chosen));
}

Reply open_comment_link(const Call& call) {
  std::string target = call.text("target");
  auto scheme = link_url::scheme(target);
  // File URLs take the same route as plain paths, so the program tests cover both.
  if (!scheme || *scheme == "file") return open_local(target, optional_text(call, "projectPath"));
  if (*scheme == "mailto") return answer(system_open(link_url::normalise_opaque(target)));
  if (*scheme == "http" || *scheme == "https") {
    auto web = link_url::parse_web(target);
    // Refused although parse_web has already left the credentials out of its text. What is opened
    // below is that rebuilt text, not the target as received.
    if (!web || web->has_credentials) return Reply::fail(LINK_TYPE);
    return answer(system_open(web->text));
  }
  // A drive-letter path such as "C:\x" ends here too, as its scheme reads as "c".
  return Reply::fail(LINK_TYPE);
}

}  // namespace media
