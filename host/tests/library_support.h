#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library.h"
#include "test_support.h"

// An account no test runs as: folders chowned to it (which needs root) belong
// to someone else.
inline constexpr uid_t FOREIGN_UID = 4242;

// Sets an entry's times that many minutes into the past (not following a link).
inline void make_older(const std::string& path, int minutes) {
  timespec then{std::time(nullptr) - minutes * 60, 0};
  timespec times[2] = {then, then};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Points the library's environment at a fresh folder for one test and puts
// the previous values back afterwards.
class LibraryHome {
 public:
  LibraryHome() {
    for (const char* name : {"KELVARIS_LIBRARY_HOME", "HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    set("HOME", dir_.file("home"));
    set("XDG_DATA_HOME", dir_.file("home/.local/share"));
    set("KELVARIS_LIBRARY_HOME", dir_.file("data"));
  }
  ~LibraryHome() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  static void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
  static void unset(const char* name) { unsetenv(name); }

  std::string path(const std::string& rest) const { return dir_.file(rest); }
  // The library root under KELVARIS_LIBRARY_HOME, made on first use.
  std::string root() const { return dir_.file("data/node-library"); }
  std::string in_root(const std::string& rest) const { return root() + "/" + rest; }

  // Writes a file below the root, making its folders.
  void put(const std::string& rest, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(in_root(rest)).parent_path());
    write_text(in_root(rest), text);
  }

 private:
  TempDir dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// A node file text with the given id and title.
inline std::string node_text(const std::string& id, const std::string& title) {
  return R"({"format":"kelvaris-node","version":1,"id":")" + id + R"(","title":")" + title +
         R"(","kind":"io","inputs":[],"outputs":[]})";
}

inline library::Edit write_edit(const std::string& path, const std::string& contents, bool skip = false) {
  library::Edit e;
  e.action = "write";
  e.path = path;
  e.contents = contents;
  e.skip_existing = skip;
  return e;
}

inline library::Edit edit_of(const std::string& action, const std::string& path,
                             std::optional<std::string> destination = std::nullopt,
                             std::optional<std::string> contents = std::nullopt) {
  library::Edit e;
  e.action = action;
  e.path = path;
  e.destination = std::move(destination);
  e.contents = std::move(contents);
  return e;
}

// Every kind of edit that reaches into `folder` at the top of the library,
// which holds the node file `inside`, or moves x.json there.
inline std::vector<library::Edit> edits_into(const std::string& folder, const std::string& inside) {
  return {
      write_edit(folder + "/n.json", node_text("n", "N")),
      edit_of("folder", folder + "/sub"),
      edit_of("remove-folder", folder),
      edit_of("remove", folder + "/" + inside),
      edit_of("move", folder + "/" + inside, "moved.json"),
      edit_of("move", "x.json", folder + "/x.json"),
      edit_of("replace", "x.json", folder + "/x.json", node_text("x", "X2")),
  };
}

// The library scanned through a fresh root, or the scan's error.
inline library::Listing listing_of(const std::string& root) {
  auto folder = library::open_folder(root, library::LIBRARY_FOLDERS);
  if (!folder.ok()) return {};
  auto listing = library::scan(folder.value());
  return listing.ok() ? listing.value() : library::Listing{};
}
