#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json_text.h"
#include "outcome.h"

namespace project {

inline constexpr int MAX_JSON_DEPTH = json_text::MAX_DEPTH;

// The largest project file read: its text, escaped into the answer and sent
// back to be saved, still fits a command's body.
inline constexpr size_t MAX_PROJECT_BYTES = size_t{512} << 20;

// Texts up to this size are first checked by the quick gate.
inline constexpr size_t QUICK_GATE_BYTES = size_t{32} << 20;

Status validate(std::string_view text);
Outcome<std::string> read(const std::string& path);
// The whole file as bytes; the error is the bare system reason. A file larger
// than `limit` is refused with the system's file-too-large reason, unread.
Outcome<std::string> read_file(const std::string& path, size_t limit);

// A temporary file beside a target, fully written and flushed. Dropping it
// without commit_* deletes it.
class StagedFile {
 public:
  StagedFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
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
  std::string path_;
  int fd_ = -1;
};

Outcome<StagedFile> staged_write(const std::string& target, std::string_view bytes);
Status write(const std::string& target, std::string_view bytes);
Status write_new(const std::string& target, std::string_view bytes);
Status write_existing(const std::string& target, const std::string& text);

}  // namespace project
