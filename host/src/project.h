#pragma once
#include <string>
#include <string_view>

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

}  // namespace project
