#include "telemetry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_io.h"
#include "library.h"
#include "os_error.h"
#include "owned_fd.h"
#include "user_dirs.h"

namespace telemetry {
namespace {

using json = nlohmann::json;
using dispatcher::Reply;

constexpr size_t ID_LENGTH = 36;
constexpr std::string_view SUFFIX = ".json";
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The queue's folders are private: made owner-only, any access for others
// taken from one that had it, another account's refused.
const library::FolderRules& queue_rules() {
  static const library::FolderRules rules{0700,
                                          077,
                                          true,
                                          "The desktop telemetry queue does not follow links",
                                          os_error::text(ENOTDIR),
                                          "The desktop telemetry queue belongs to another account"};
  return rules;
}

constexpr const char* QUEUE_LEVELS[] = {"telemetry", "desktop", "events"};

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

// The queue folder below the local data directory, its levels made when
// `create` is set; without it a missing level answers no folder.
Outcome<std::optional<library::Dir>> open_queue(const std::string& data_dir, bool create) {
  using Result = Outcome<std::optional<library::Dir>>;
  if (create)
    if (int err = make_private_dirs(data_dir)) return Result::failure(os_error::text(err));
  auto folder = library::open_folder(data_dir, library::USER_FOLDERS);
  for (const char* level : QUEUE_LEVELS) {
    if (!folder.ok()) break;
    folder = library::open_child(folder.value(), level, create, &queue_rules());
  }
  if (folder.ok()) return std::optional(std::move(folder.value()));
  if (!create && folder.error() == os_error::text(ENOENT)) return std::optional<library::Dir>();
  return Result::failure(folder.error());
}

// The event in one file, read through a single descriptor that refuses links
// and anything but a regular file, and never more than the size limit.
std::optional<json> read_event_file(int folder_fd, const char* name) {
  OwnedFd fd(openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto text = file_io::read_bounded(fd.get(), EVENT_FILE_LIMIT);
  // The parser would skip a byte-order mark; an event file never starts with one.
  if (!text.ok() || text.value().starts_with(BOM)) return std::nullopt;
  return file_io::parse_json(text.value());
}

template <typename Operation>
Reply with_queue(Operation operation) {
  auto data_dir = user_dirs::app_local_data_dir();
  if (!data_dir.ok()) return Reply::fail(data_dir.error());
  return operation(data_dir.value());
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

Failure put_event(const std::string& data_dir, const json& event) {
  if (!valid_event(event)) return "Invalid desktop telemetry event";
  std::string text = event.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > EVENT_FILE_LIMIT) return "Desktop telemetry event is too large";
  auto folder = open_queue(data_dir, true);
  if (!folder.ok()) return folder.error();
  const library::Dir& queue = *folder.value();
  // Staged and renamed inside the one folder that was opened.
  auto staged = file_io::stage(queue.fd(), queue.path(), text, {"", ""});
  if (!staged.ok()) return staged.error();
  if (int err = staged.value().replace(event["event_id"].get<std::string>() + std::string(SUFFIX)))
    return os_error::text(err);
  return std::nullopt;
}

Outcome<json> list_events(const std::string& data_dir) {
  auto folder = open_queue(data_dir, false);
  if (!folder.ok()) return Outcome<json>::failure(folder.error());
  if (!folder.value()) return json::array();
  const library::Dir& queue = *folder.value();
  // The stream gets a descriptor of its own; the folder's stays for the reads.
  OwnedFd stream_fd(openat(queue.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = stream_fd ? fdopendir(stream_fd.get()) : nullptr;
  if (!dir) return Outcome<json>::failure(os_error::text(errno));
  stream_fd.release();  // closedir closes it
  json events = json::array();
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    // Temporary files of writes a crash cut short go once they are stale.
    if (name.starts_with('.')) library::remove_if_stale(queue, entry->d_name);
    if (name.size() != ID_LENGTH + SUFFIX.size() || !name.ends_with(SUFFIX)) continue;
    std::string_view id = name.substr(0, ID_LENGTH);
    if (!valid_id(id)) continue;
    auto event = read_event_file(queue.fd(), entry->d_name);
    if (!event || !valid_event(*event) || (*event)["event_id"].get_ref<const std::string&>() != id) continue;
    events.push_back(std::move(*event));
  }
  closedir(dir);
  return events;
}

Failure remove_events(const std::string& data_dir, const json& ids) {
  std::vector<std::string> names;
  for (const json& id : ids)
    if (id.is_string() && valid_id(id.get_ref<const std::string&>()))
      names.push_back(id.get<std::string>() + std::string(SUFFIX));
  if (names.empty()) return std::nullopt;
  auto folder = open_queue(data_dir, false);
  if (!folder.ok()) return folder.error();
  if (!folder.value()) return std::nullopt;
  for (const std::string& name : names)
    if (unlinkat(folder.value()->fd(), name.c_str(), 0) != 0 && errno != ENOENT) return os_error::text(errno);
  return std::nullopt;
}

Reply telemetry_put(const dispatcher::Call& call) {
  return with_queue([&](const std::string& data_dir) {
    if (auto e = put_event(data_dir, call.args.at("event"))) return Reply::fail(*e);
    return Reply::json(nullptr);
  });
}

Reply telemetry_list(const dispatcher::Call&) {
  return with_queue([](const std::string& data_dir) {
    auto events = list_events(data_dir);
    if (!events.ok()) return Reply::fail(events.error());
    return Reply::json(std::move(events.value()));
  });
}

Reply telemetry_remove(const dispatcher::Call& call) {
  return with_queue([&](const std::string& data_dir) {
    if (auto e = remove_events(data_dir, call.args.at("ids"))) return Reply::fail(*e);
    return Reply::json(nullptr);
  });
}

}  // namespace telemetry
