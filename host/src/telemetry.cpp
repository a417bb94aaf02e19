#include "telemetry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "library.h"
#include "os_error.h"
#include "project.h"

namespace telemetry {
namespace {

using json = nlohmann::json;
using dispatcher::Reply;

constexpr size_t ID_LENGTH = 36;
constexpr std::string_view SUFFIX = ".json";
constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string event_path(const std::string& folder, std::string_view id) {
  return folder + "/" + std::string(id) + std::string(SUFFIX);
}

// Creates the folder and its missing parents, each readable by the owner only.
int make_private_dirs(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return 0;
  int err = errno;
  if (err == EEXIST) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : EEXIST;
  }
  size_t slash = path.find_last_of('/');
  if (err != ENOENT || slash == std::string::npos || slash == 0) return err;
  if (int parent = make_private_dirs(path.substr(0, slash))) return parent;
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

// The event in one file, read through a single descriptor that refuses links
// and anything but a regular file, and never more than the size limit.
std::optional<json> read_event_file(int folder_fd, const char* name) {
  int fd = openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string text;
  bool fits = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= EVENT_FILE_LIMIT;
  if (fits) {
    char buf[8192];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || text.size() + static_cast<size_t>(n) > EVENT_FILE_LIMIT) fits = false;
      if (n <= 0 || !fits) break;
      text.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  // The parser would skip a byte-order mark; an event file never starts with one.
  if (!fits || text.starts_with(BOM)) return std::nullopt;
  return project::parse_json(text);
}

template <typename Operation>
Reply with_queue(Operation operation) {
  auto folder = queue_folder();
  if (!folder.ok()) return Reply::fail(folder.error());
  return operation(folder.value());
}

}  // namespace

bool valid_id(std::string_view id) {
  if (id.size() != ID_LENGTH) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  return true;
}

bool valid_event(const json& event) {
  if (!event.is_object()) return false;
  auto source = event.find("source");
  auto id = event.find("event_id");
  return source != event.end() && *source == "desktop" && id != event.end() && id->is_string() &&
         valid_id(id->get_ref<const std::string&>());
}

Outcome<std::string> queue_folder() {
  auto base = library::app_local_data_dir();
  if (!base.ok()) return base;
  return base.value() + "/telemetry/desktop/events";
}

Status put_event(const std::string& folder, const json& event) {
  if (!valid_event(event)) return "Invalid desktop telemetry event";
  std::string text = event.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > EVENT_FILE_LIMIT) return "Desktop telemetry event is too large";
  if (int err = make_private_dirs(folder)) return os_error::text(err);
  // Staged and renamed inside the one folder that was opened.
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return os_error::text(errno);
  Status result;
  {
    auto staged = project::stage(folder_fd, folder, text, {"", ""});
    if (!staged.ok()) result = staged.error();
    else if (int err = staged.value().replace(event["event_id"].get<std::string>() + std::string(SUFFIX)))
      result = os_error::text(err);
  }
  close(folder_fd);
  return result;
}

Outcome<json> list_events(const std::string& folder) {
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    if (errno == ENOENT) return json::array();
    return Outcome<json>::failure(os_error::text(errno));
  }
  DIR* dir = fdopendir(folder_fd);
  if (!dir) {
    int err = errno;
    close(folder_fd);
    return Outcome<json>::failure(os_error::text(err));
  }
  json events = json::array();
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.size() != ID_LENGTH + SUFFIX.size() || !name.ends_with(SUFFIX)) continue;
    std::string_view id = name.substr(0, ID_LENGTH);
    if (!valid_id(id)) continue;
    auto event = read_event_file(folder_fd, entry->d_name);
    if (!event || !valid_event(*event) || (*event)["event_id"].get_ref<const std::string&>() != id) continue;
    events.push_back(std::move(*event));
  }
  closedir(dir);
  return events;
}

Status remove_events(const std::string& folder, const json& ids) {
  for (const json& id : ids) {
    if (!id.is_string() || !valid_id(id.get_ref<const std::string&>())) continue;
    if (unlink(event_path(folder, id.get_ref<const std::string&>()).c_str()) != 0 && errno != ENOENT)
      return os_error::text(errno);
  }
  return std::nullopt;
}

Reply telemetry_put(const dispatcher::Call& call) {
  return with_queue([&](const std::string& folder) {
    if (auto e = put_event(folder, call.args.at("event"))) return Reply::fail(*e);
    return Reply::json(nullptr);
  });
}

Reply telemetry_list(const dispatcher::Call&) {
  return with_queue([](const std::string& folder) {
    auto events = list_events(folder);
    if (!events.ok()) return Reply::fail(events.error());
    return Reply::json(std::move(events.value()));
  });
}

Reply telemetry_remove(const dispatcher::Call& call) {
  return with_queue([&](const std::string& folder) {
    if (auto e = remove_events(folder, call.args.at("ids"))) return Reply::fail(*e);
    return Reply::json(nullptr);
  });
}

}  // namespace telemetry
