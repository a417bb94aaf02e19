#include "file_formats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glib.h>

extern "C" const char kelvaris_file_formats_text[];

namespace file_formats {
namespace {

using json = nlohmann::json;

const char* const INVALID_INPUT = "INVALID_INPUT";

struct CodeText {
  const char* code;
  const char* message;
  const char* prefix;
};

const CodeText CODES[] = {
    {"UNSUPPORTED_PROJECT_VERSION", "项目文件版本不受支持。", "不支持的项目文件版本（文件 / 支持）："},
    {"UNSUPPORTED_NODE_VERSION", "节点文件版本不受支持。", "不支持的节点文件版本（文件 / 支持）："},
    {"UNSUPPORTED_NODE_KIND", "节点类型不受支持。", "不支持的节点类型 "},
    {"UNKNOWN_NODE_TYPE", "项目包含未知类型的节点。", "未知节点类型 "},
    {"UNKNOWN_PRESET", "项目缺少引用的预定义节点。", "项目引用了未知的预定义节点 "},
};

const CodeText& code_text(const std::string& code) {
  for (const auto& c : CODES)
    if (code == c.code) return c;
  std::abort();
}

CompatibilityError invalid(const char* message) { return {INVALID_INPUT, message, std::nullopt}; }

FormatTable parse_table() {
  try {
    // Ordered: the order of "kinds" is the order of node kinds.
    nlohmann::ordered_json v = nlohmann::ordered_json::parse(kelvaris_file_formats_text);
    FormatTable t;
    t.project.format = v.at("project").at("format").get<std::string>();
    t.project.version = v.at("project").at("version").get<uint64_t>();
    const nlohmann::ordered_json& n = v.at("node");
    t.node.format = n.at("format").get<std::string>();
    t.node.version = n.at("version").get<uint64_t>();
    t.node.legacy_version = n.at("legacyVersion").get<uint64_t>();
    for (auto it = n.at("kinds").begin(); it != n.at("kinds").end(); ++it) t.node.kinds.push_back(it.key());
    return t;
  } catch (const std::exception&) {
    std::fputs("bundled file formats\n", stderr);
    std::abort();
  }
}

// Integral JSON numbers from 1 to 2^53 - 1, however they were written.
std::optional<uint64_t> valid_version(const json& v) {
  constexpr uint64_t MAX = (uint64_t{1} << 53) - 1;
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n >= 1 && n <= MAX) return n;
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    if (n >= 1 && static_cast<uint64_t>(n) <= MAX) return static_cast<uint64_t>(n);
    return std::nullopt;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && std::floor(d) == d && d >= 1 && d <= static_cast<double>(MAX))
      return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

std::string trim_space(const std::string& text) {
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  while (begin < end) {
    gunichar c = g_utf8_get_char_validated(begin, end - begin);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
    begin = g_utf8_next_char(begin);
  }
  while (end > begin) {
    const char* prev = g_utf8_find_prev_char(begin, end);
    if (!prev) break;
    gunichar c = g_utf8_get_char_validated(prev, end - prev);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
    end = prev;
  }
  return std::string(begin, end);
}

}  // namespace

const FormatTable& FORMATS() {
  static const FormatTable table = parse_table();  // thread-safe one-time init
  return table;
}

std::string CompatibilityError::fmt() const {
  if (detail && code != INVALID_INPUT) return code_text(code).prefix + *detail;
  return message;
}

Check check_header(const json& value, bool is_node) {
  const FormatTable& t = FORMATS();
  auto format = value.find("format");
  if (!is_node) {
    if (format == value.end() || !format->is_string() || format->get<std::string>() != t.project.format)
      return invalid("文件不是 Kelvaris 项目。");
  } else if (format != value.end() && (!format->is_string() || format->get<std::string>() != t.node.format)) {
    return invalid("文件不是 Kelvaris 节点。");
  }

  uint64_t version;
  auto v = value.find("version");
  if (v == value.end()) {
    if (!is_node) return invalid("项目文件版本号无效。");
    version = t.node.legacy_version;
  } else {
    auto parsed = valid_version(*v);
    if (!parsed) return invalid(is_node ? "节点文件版本号无效。" : "项目文件版本号无效。");
    version = *parsed;
  }

  uint64_t supported = is_node ? t.node.version : t.project.version;
  if (version != supported) {
    const CodeText& c = code_text(is_node ? "UNSUPPORTED_NODE_VERSION" : "UNSUPPORTED_PROJECT_VERSION");
    return CompatibilityError{c.code, c.message, std::to_string(version) + " / " + std::to_string(supported)};
  }
  return std::nullopt;
}

Check check_definition(const json& value, const json& node, const TemplateIds* templates) {
  if (!value.is_object()) return invalid("节点文件内容不完整，或包含无效的节点或端口。");
  if (auto e = check_header(value, true)) return e;
  auto kind = value.find("kind");
  if (kind != value.end()) {
    const auto& kinds = FORMATS().node.kinds;
    bool known = kind->is_string() &&
                 std::find(kinds.begin(), kinds.end(), kind->get<std::string>()) != kinds.end();
    if (!known) {
      const CodeText& c = code_text("UNSUPPORTED_NODE_KIND");
      return node_problem(c.code, c.message, &*kind, node);
    }
  }
  auto subgraph = value.find("subgraph");
  if (subgraph != value.end()) return check_graph(*subgraph, templates);
  return std::nullopt;
}

Check check_graph(const json& graph, const TemplateIds* templates) {
  if (!graph.is_object()) return std::nullopt;
  auto nodes = graph.find("nodes");
  if (nodes == graph.end() || !nodes->is_array()) return std::nullopt;
  for (const json& element : *nodes) {
    const json* type = nullptr;
    if (element.is_object()) {
      auto t = element.find("type");
      if (t != element.end()) type = &*t;
    }
    if (type && type->is_string() && type->get<std::string>() == "frame") continue;
    if (type && type->is_string() && type->get<std::string>() == "task") {
      auto data = element.find("data");
      static const json missing;  // null: fails the object rule like an absent data
      const json& d = data != element.end() ? *data : missing;
      if (auto e = check_definition(d, element, templates)) return e;
      if (templates) {
        auto tid = d.find("templateId");
        if (tid != d.end() && !(tid->is_string() && templates->count(tid->get<std::string>()))) {
          const CodeText& c = code_text("UNKNOWN_PRESET");
          return node_problem(c.code, c.message, &*tid, element);
        }
      }
      continue;
    }
    const CodeText& c = code_text("UNKNOWN_NODE_TYPE");
    return node_problem(c.code, c.message, type, element);
  }
  return std::nullopt;
}

Check check_project(const json& value) {
  if (!value.is_object()) return invalid("文件不是 Kelvaris 项目。");
  if (auto e = check_header(value, false)) return e;
  TemplateIds ids;
  auto templates = value.find("templates");
  bool has_templates = templates != value.end() && templates->is_array();
  if (has_templates)
    for (const json& t : *templates)
      if (t.is_object()) {
        auto id = t.find("id");
        if (id != t.end() && id->is_string()) ids.insert(id->get<std::string>());
      }
  if (auto e = check_graph(value, &ids)) return e;
  if (has_templates)
    for (const json& t : *templates)
      if (auto e = check_definition(t, t, &ids)) return e;
  auto canvases = value.find("canvases");
  if (canvases != value.end() && canvases->is_array())
    for (const json& canvas : *canvases) {
      if (!canvas.is_object()) continue;
      auto graph = canvas.find("graph");
      if (graph != canvas.end())
        if (auto e = check_graph(*graph, &ids)) return e;
    }
  return std::nullopt;
}

CompatibilityError node_problem(const std::string& code, const std::string& message, const json* value,
                                const json& node) {
  std::string title;
  if (node.is_object()) {
    const json* source = nullptr;
    auto data = node.find("data");
    if (data != node.end() && data->is_object() && data->contains("title")) source = &(*data)["title"];
    else if (node.contains("title")) source = &node["title"];
    if (source && source->is_string()) title = trim_space(source->get<std::string>());
  }
  std::string id;
  if (node.is_object()) {
    auto i = node.find("id");
    if (i != node.end() && i->is_string()) id = i->get<std::string>();
  }
  std::string label;
  if (title.empty()) label = id;
  else if (id.empty() || id == title) label = title;
  else label = title + " (" + id + ")";

  std::string text = "?";
  if (value && (value->is_null() || value->is_boolean() || value->is_number() || value->is_string()))
    text = value->dump(-1, ' ', false, json::error_handler_t::replace);
  std::string detail = label.empty() ? text : text + " · " + label;
  return CompatibilityError{code, message, detail};
}

bool stamp_node_header(json& value) {
  if (!value.is_object()) return false;
  bool added = false;
  if (!value.contains("format")) {
    value["format"] = FORMATS().node.format;
    added = true;
  }
  if (!value.contains("version")) {
    value["version"] = FORMATS().node.version;
    added = true;
  }
  return added;
}

}  // namespace file_formats
