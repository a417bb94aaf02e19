/*
 * Exchanges requests and replies with an outside driver through files in one folder. A request's
 * progress is kept in the file names, not in the object, which holds just the folder's path: next
 * renames the request file to its processing name, and finish writes the response file and then
 * deletes the processing one. So finish accepts an id only while its claimed file exists. ready
 * puts down a marker with the process id and close removes it. Without a folder, ready answers
 * false, next answers no request and finish fails.
 */
#include "automation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "file_io.h"
#include "json_text.h"
#include "os_error.h"
#include "owned_fd.h"
#include "utf8.h"

namespace {

using json = nlohmann::json;

constexpr std::string_view REQUEST_SUFFIX = ".request.json";
constexpr size_t ID_LENGTH = 36;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// Whoever can write into the folder can drive the editor, so only a folder that
// belongs to this user and that nobody else may write into is accepted.
bool is_private_directory(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  // Only the write bits of group and others count: mode 0755 passes, 0775 does not.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// Accepts hex digits in groups of 8, 4, 4, 4 and 12 with dashes between. No slash or dot gets
// through, so an accepted id can be joined into a file name without leaving the folder.
bool AutomationDirectory::is_request_id(std::string_view id) {
  if (id.size() != ID_LENGTH) return false;
  for (size_t i = 0; i < ID_LENGTH; i++) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !is_hex(id[i])) return false;
  }
  return true;
}

AutomationDirectory AutomationDirectory::from_args(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i] != "--automation") continue;
    if (i + 1 >= args.size()) return {};
    // Made absolute once, so a later change of working directory does not matter, and the check
    // below looks at the folder that will be used rather than at a link to it.
    char* resolved = realpath(args[i + 1].c_str(), nullptr);
    if (!resolved) return {};
    std::string path(resolved);
    free(resolved);
    if (!is_private_directory(path)) return {};
    return AutomationDirectory(path);
  }
  return {};
}

Outcome<bool> AutomationDirectory::ready() const {
  if (!enabled()) return false;
  json marker = {{"pid", static_cast<int64_t>(getpid())}, {"version", 1}};
  if (auto e = file_io::write_transient(join(*path_, "ready.json"), marker.dump())) return Outcome<bool>::failure(*e);
  return true;
}

// The plan is spliced in unquoted, so it must already be JSON text; next ensures this by putting
// "null" in place of anything invalid. The id needs no escaping, being hex digits and dashes,
// whereas the reason is free text and is encoded.
std::string AutomationRequest::json_text() const {
  std::string text = "{\"id\":\"" + id + "\",\"plan\":" + plan;
  if (refused) text += ",\"refused\":" + json(*refused).dump();
  return text + "}";
}

Outcome<std::optional<AutomationRequest>> AutomationDirectory::next() const {
  using Result = Outcome<std::optional<AutomationRequest>>;
  if (!enabled()) return std::optional<AutomationRequest>();
  DIR* dir = opendir(path_->c_str());
  if (!dir) return Result::failure(os_error::text(errno));
  std::vector<std::string> ids;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // only a cleared errno tells the two apart.
    errno = 0;
    dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) {
        // Saved first, since closedir may overwrite errno.
        int err = errno;
        closedir(dir);
        return Result::failure(os_error::text(err));
      }
      break;
    }
    std::string_view name(entry->d_name);
    if (name.size() != ID_LENGTH + REQUEST_SUFFIX.size() || !name.ends_with(REQUEST_SUFFIX)) continue;
    if (!utf8::valid(name) || !is_request_id(name.substr(0, ID_LENGTH))) continue;
    struct stat st;
    // lstat does not follow links, so a symbolic link with a fitting name is skipped.
    if (lstat(join(*path_, std::string(name)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ids.emplace_back(name.substr(0, ID_LENGTH));
  }
  closedir(dir);
  // Makes the choice independent of the directory's own order: the lowest id is served first, not
  // the oldest request.
  std::sort(ids.begin(), ids.end());

  for (const std::string& id : ids) {
    std::string request = join(*path_, id + ".request.json");
    std::string claimed = join(*path_, id + ".processing.json");
    if (rename(request.c_str(), claimed.c_str()) != 0) {
      if (errno == ENOENT) continue;  // another reader claimed it first
      return Result::failure(os_error::text(errno));
    }
    // Listed as a regular file, but whatever was renamed is what gets read.
    auto opened = file_io::open_regular(claimed);
    if (!opened.ok()) return Result::failure(opened.error());
    const OwnedFd& fd = opened.value();
    auto text = file_io::read_bounded(fd.get(), MAX_REQUEST_BYTES);
    if (!text.ok()) {
      // Too large (or grown so meanwhile): answered rather than left claimed.
      struct stat st;
      // Only a size above the limit turns into a refusal; a failed read of a file within it is
      // reported as an error. The size is taken from the open descriptor, so it belongs to the
      // file that was read.
      if (fstat(fd.get(), &st) != 0 || static_cast<uint64_t>(st.st_size) <= MAX_REQUEST_BYTES)
        return Result::failure(text.error());
      return std::optional<AutomationRequest>(AutomationRequest{id, "null", std::string(TOO_LARGE_MESSAGE)});
    }
    // A request that is not JSON (not UTF-8 included) gets a null plan, so
    // its driver still receives a reply.
    std::string& plan = text.value();
    plan.erase(0, plan.size() - json_text::skip_boms(plan).size());
    if (!json_text::valid(plan)) plan = "null";
    return std::optional<AutomationRequest>(AutomationRequest{id, std::move(plan), std::nullopt});
  }
  return std::optional<AutomationRequest>();
}

Failure AutomationDirectory::finish(const std::string& request_id, const json& result) const {
  if (!enabled()) return "自动化会话未启动。";
  if (!is_request_id(request_id)) return "自动化请求标识无效。";
  std::string claimed = join(*path_, request_id + ".processing.json");
  struct stat st;
  if (stat(claimed.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "自动化请求不存在。";
  // Invalid UTF-8 in the result is replaced, as dump would otherwise throw on it.
  std::string text = result.dump(-1, ' ', false, json::error_handler_t::replace);
  // The reply comes before the removal: if writing fails, the claimed file is still there and
  // finish can be called again for the same id.
  if (auto e = file_io::write_transient(join(*path_, request_id + ".response.json"), text)) return e;
  if (unlink(claimed.c_str()) != 0) return os_error::text(errno);
  return std::nullopt;
}

void AutomationDirectory::close() const {
  if (enabled()) unlink(join(*path_, "ready.json").c_str());
}
