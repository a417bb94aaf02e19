#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json_text.h"

namespace file_formats {

struct ProjectFormat {
  std::string format;
  uint64_t version;
};

struct NodeFormat {
  std::string format;
  uint64_t version;
  uint64_t legacy_version;
  std::vector<std::string> kinds;  // in table order
};

struct FormatTable {
  ProjectFormat project;
  NodeFormat node;
};

// The shared format table, parsed once from the text compiled into the program.
const FormatTable& FORMATS();

struct CompatibilityError {
  std::string code;
  std::string message;
  std::optional<std::string> detail;

  // The text shown to users: the display prefix and detail where there is one.
  std::string fmt() const;
};

using Check = std::optional<CompatibilityError>;
using TemplateIds = std::set<std::string, std::less<>>;

Check check_header(const nlohmann::json& value, bool is_node);
Check check_definition(const nlohmann::json& value, const nlohmann::json& node,
                       const TemplateIds* templates);
Check check_graph(const nlohmann::json& graph, const TemplateIds* templates);
Check check_project(const nlohmann::json& value);
// The same rules over the compact tree the project gate reads: only the
// members the rules look at need to be in it.
Check check_project(const json_text::Tree& tree);
// True only when the text is certainly one JSON value that check_project
// passes, found by a vectorised parser; false says nothing, and the text is
// then read exactly. The parser refuses some texts the grammar allows
// (escaped lone surrogates, integers beyond 64 bits, deep nesting) and needs
// about three times the text in memory, so it suits texts up to some tens of
// MiB. `padded`: 64 bytes after the text may be read.
bool project_passes_quickly(std::string_view text, bool padded);
// Whether the rules ever look at a member of this name.
bool read_by_rules(std::string_view key);

namespace detail {
// Drops the parser kept from the last quick check, so the next one starts fresh.
void drop_spare_parser();
}  // namespace detail

CompatibilityError node_problem(const std::string& code, const std::string& message,
                                const nlohmann::json* value, const nlohmann::json& node);

// Adds a missing "format" and "version" to a node definition; true when it added one.
bool stamp_node_header(nlohmann::json& value);

}  // namespace file_formats
