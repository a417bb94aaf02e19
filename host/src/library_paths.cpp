// Library paths ("Folder/Sub/node.json") and the scan of the whole tree.
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "library.h"
#include "os_error.h"
#include "utf8.h"

namespace library {
namespace {

constexpr std::string_view FORBIDDEN = "\\:*?\"<>|";

bool valid_segment(std::string_view segment) {
  if (segment.empty() || segment.front() == '.') return false;
  if (segment.back() == ' ' || segment.back() == '.') return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(segment[i]);
    if (c < 0x20 || c == 0x7F || FORBIDDEN.find(static_cast<char>(c)) != std::string_view::npos) return false;
    // U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < segment.size()) {
      unsigned char next = static_cast<unsigned char>(segment[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// A file that was removed or swapped for a link since it was listed is left
// out like the link itself, not reported as unreadable.
bool vanished(const std::string& error) { return error == LINK_OR_OUTSIDE || error == os_error::text(ENOENT); }

std::string child_path(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

}  // namespace

nlohmann::json Listing::to_json() const {
  nlohmann::json out = nlohmann::json::object();
  out["errors"] = errors;
  out["folders"] = folders;
  nlohmann::json list = nlohmann::json::array();
  for (const LibraryFile& f : files) list.push_back({{"contents", f.contents}, {"path", f.path}});
  out["files"] = std::move(list);
  return out;
}

Outcome<std::vector<std::string>> parts(std::string_view path) {
  std::vector<std::string> segments;
  for (;;) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    if (!valid_segment(segment)) return Outcome<std::vector<std::string>>::failure(PATH_MESSAGE);
    segments.emplace_back(segment);
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

bool has_json_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  if (ext.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if ((ext[i] | 0x20) != "json"[i]) return false;
  return true;
}

Outcome<Dir> directory(const Dir& root, const std::vector<std::string>& segments, bool create) {
  auto current = root.duplicate();
  for (const std::string& segment : segments) {
    if (!current.ok()) break;
    current = open_child(current.value(), segment, create);
  }
  return current;
}

Outcome<FileInFolder> json_path(const Dir& root, std::string_view path) {
  using Result = Outcome<FileInFolder>;
  auto segments = parts(path);
  if (!segments.ok()) return Result::failure(segments.error());
  std::string name = std::move(segments.value().back());
  if (!has_json_extension(name)) return Result::failure("节点文件扩展名须为 .json。");
  segments.value().pop_back();
  auto folder = directory(root, segments.value(), false);
  if (!folder.ok()) return Result::failure(folder.error());
  return FileInFolder{std::move(folder.value()), std::move(name)};
}

Outcome<Listing> scan(const Dir& root) {
  using Result = Outcome<Listing>;
  Listing listing;
  // Folders still to walk: their names on disk below the root, and their
  // library path. Reopened from the root when taken, so the walk holds two
  // descriptors however wide the tree is.
  struct Pending {
    std::vector<std::string> segments;
    std::string prefix;
  };
  std::vector<Pending> stack{{{}, ""}};
  while (!stack.empty()) {
    Pending pending = std::move(stack.back());
    stack.pop_back();
    auto folder = directory(root, pending.segments, false);
    // Another account's folder is no part of the user's library: it is left
    // out as if it were not there. Its parent was walked, so only it can be.
    if (!folder.ok() && folder.error() == root.rules().foreign_message) {
      std::erase(listing.folders, pending.prefix);
      continue;
    }
    if (!folder.ok()) return Result::failure(folder.error());
    const Dir& dir = folder.value();
    Failure listed = for_each_entry(dir, [&](const std::string& name, mode_t type) -> Failure {
      // Hidden entries: the lock file, temporary files of writes under way
      // (and of writes a crash cut short, cleared once they are stale).
      if (name.front() == '.') {
        if (type == S_IFREG) remove_if_stale(dir, name);
        return std::nullopt;
      }
      std::string path = child_path(pending.prefix, utf8::make_valid(name));
      if (type == S_IFREG && has_json_extension(name)) {
        auto text = read_entry(dir, name);
        if (text.ok() && utf8::valid(text.value())) listing.files.push_back({path, std::move(text.value())});
        else if (text.ok() || !vanished(text.error())) listing.errors.push_back(path);
      } else if (type == S_IFDIR) {
        listing.folders.push_back(path);
        std::vector<std::string> below = pending.segments;
        below.push_back(name);
        stack.push_back({std::move(below), std::move(path)});
      }
      // Links, other files and anything else are not part of the library.
      return std::nullopt;
    });
    if (listed) return Result::failure(*listed);
  }
  return listing;
}

}  // namespace library
