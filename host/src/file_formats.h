#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
using TemplateIds = std::set<std::string>;

Check check_header(const nlohmann::json& value, bool is_node);
Check check_definition(const nlohmann::json& value, const nlohmann::json& node,
                       const TemplateIds* templates);
Check check_graph(const nlohmann::json& graph, const TemplateIds* templates);
Check check_project(const nlohmann::json& value);

CompatibilityError node_problem(const std::string& code, const std::string& message,
                                const nlohmann::json* value, const nlohmann::json& node);

// Adds a missing "format" and "version" to a node definition; true when it added one.
bool stamp_node_header(nlohmann::json& value);

}  // namespace file_formats
