#pragma once
#include <string>
#include <string_view>

#include "file_io.h"
#include "outcome.h"

namespace project {

// The largest project file read: its text, escaped into the answer and sent
// back to be saved, still fits a command's body.
inline constexpr size_t MAX_PROJECT_BYTES = size_t{512} << 20;

// Texts up to this size are first checked by the quick gate.
inline constexpr size_t QUICK_GATE_BYTES = size_t{32} << 20;

Failure validate(std::string_view text);
Outcome<std::string> read(const std::string& path);
Failure write_existing(const std::string& target, const std::string& text);

// Until every caller names the file toolkit itself.
using file_io::FolderTarget;
using file_io::is_temporary_name;
using file_io::MAX_JSON_DEPTH;
using file_io::parse_json;
using file_io::read_file;
using file_io::skip_leading_space;
using file_io::stage;
using file_io::StagedFile;
using file_io::StageTexts;
using file_io::staged_write;
using file_io::temporary_name;
using file_io::write;
using file_io::write_at;
using file_io::write_new;
using file_io::write_new_at;
using file_io::write_transient;

}  // namespace project
