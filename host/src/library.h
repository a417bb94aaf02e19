#pragma once
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library_dir.h"
#include "outcome.h"

// The node library folder on disk: where it lives (and the one-time copy of an
// older library into it), the library path rule, the scan that lists it, the
// edits that change it under an advisory lock, and the local copies of cloud
// libraries. No state is kept between calls but whether the data folder was
// already swept for a killed migration's copy.
namespace library {

inline const std::string PATH_MESSAGE = "节点库路径包含无效的文件夹或文件名。";
inline const std::string READ_ONLY_MESSAGE = "系统节点分组为只读。";
inline const std::string DUPLICATE_NAME_MESSAGE = "节点库中已有同名节点，请使用其他名称。";
inline const std::string DUPLICATE_ID_MESSAGE = "节点库已存在同 ID 定义，请刷新后再试。";
inline const std::string CHANGED_MESSAGE = "待保存节点的库文件已变化，请刷新后再试。";
inline const std::string MISSING_DEFINITION_MESSAGE = "缺少节点定义。";
inline const std::string LOCK_TIMEOUT_MESSAGE = "节点库正被其他编辑器修改，请稍后再试。";

// How long an edit waits for another holder of the library lock.
inline constexpr std::chrono::milliseconds LOCK_WAIT{5000};

// --- Where the library lives ---

// KELVARIS_LIBRARY_HOME when it is absolute, else ~/.kelvaris; creates nothing.
Outcome<std::string> data_dir();
// The canonical library root, made (and filled from an older library) on first use.
Outcome<std::string> root();
// The root opened and held to LIBRARY_FOLDERS.
Outcome<Dir> open_root();

// --- Library paths and the scan ---

struct LibraryFile {
  std::string path;
  std::string contents;
};

struct Listing {
  std::vector<std::string> folders;
  std::vector<LibraryFile> files;
  std::vector<std::string> errors;

  nlohmann::json to_json() const;
};

// A node file named inside its open folder.
struct FileInFolder {
  Dir folder;
  std::string name;
};

// The segments of a valid library path, or PATH_MESSAGE.
Outcome<std::vector<std::string>> parts(std::string_view path);
bool has_json_extension(std::string_view name);
// The folder the segments name below the root (the root itself for none).
Outcome<Dir> directory(const Dir& root, const std::vector<std::string>& segments, bool create);
// A node file path's folder (which must exist) and file name.
Outcome<FileInFolder> json_path(const Dir& root, std::string_view path);
Outcome<Listing> scan(const Dir& root);

// --- Identity and edits ---

struct Identity {
  std::string id;
  std::string key;  // system_library::name_key of the title
};

std::optional<Identity> stored_identity(std::string_view text);
// The text is a definition of one of the built-in nodes.
bool is_system_node(std::string_view text);
Failure check_definition_identity(const Dir& root, std::string_view contents, const std::string* excluded);

struct Edit {
  std::string action;
  std::string path;
  std::optional<std::string> destination;
  std::optional<std::string> contents;
  bool skip_existing = false;
};

// When set, called at each step of a move ("staged": the new text is beside
// the destination; "moved": the file is at the destination with its old
// text), so a test can stop the process there.
extern void (*relocation_step)(std::string_view step);

// When set, called once a migration has copied the older library into its
// staging folder, before it publishes it, so a test can stop the process there.
extern void (*migration_copied)();

// When set, called each time the lock is found held and the edit is about to
// pause before trying again, so a test can let go of it at a chosen try.
extern void (*lock_retry)(int attempt);

// library_edit: resolves the root, takes the lock (waiting at most `lock_wait`)
// and applies the edit.
Failure edit(const Edit& e, std::chrono::milliseconds lock_wait = LOCK_WAIT);

// library_cache_account: replaces the local copy of one cloud account's library.
Failure cache_account(std::string_view key, std::string_view contents);

}  // namespace library
