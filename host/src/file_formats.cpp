/*
 * Decides whether project and node JSON fits the formats, versions, kinds and references this
 * program supports, and answers with the first problem met or with nothing. The rules are
 * templates over a view, so the same code runs on nlohmann values, the compact tree and simdjson's
 * document. A project check tests the header, gathers the template ids, then walks the main graph,
 * the templates and the canvases; graph and definition call each other for nested subgraphs. The
 * supported names and versions come from an embedded JSON text that is parsed on first use. Quick
 * checks also share one spare simdjson parser, handed over by atomic exchange.
 */
#include "file_formats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <simdjson.h>

#include "utf8.h"

// Declared without a size, so the parser reads up to the terminating NUL, which the text must
// have.
extern "C" const char kelvaris_file_formats_text[];

namespace file_formats {
namespace {

using json = nlohmann::json;

// Has no row in CODES, so fmt() must test for it before it looks a code up.
const char* const INVALID_INPUT = "INVALID_INPUT";

// `message` stands alone; `prefix` is what fmt() puts in front of an error's detail.
struct CodeText {
  const char* code;
  const char* message;
  const char* prefix;
};

// A version error with detail "3 / 2" is shown as the first row's prefix followed by "3 / 2", the
// file's version before the supported one.
const CodeText CODES[] = {
    {"UNSUPPORTED_PROJECT_VERSION", "项目文件版本不受支持。", "不支持的项目文件版本（文件 / 支持）："},
    {"UNSUPPORTED_NODE_VERSION", "节点文件版本不受支持。", "不支持的节点文件版本（文件 / 支持）："},
    {"UNSUPPORTED_NODE_KIND", "节点类型不受支持。", "不支持的节点类型 "},
    {"UNKNOWN_NODE_TYPE", "项目包含未知类型的节点。", "未知节点类型 "},
    {"UNKNOWN_PRESET", "项目缺少引用的预定义节点。", "项目引用了未知的预定义节点 "},
};

// A code without a row ends the process. node_problem takes codes from its callers and sets a
// detail, so a new code needs a row before fmt() is called on it.
const CodeText& code_text(const std::string& code) {
  for (const auto& c : CODES)
    if (code == c.code) return c;
  std::abort();
}

// Leaves the detail empty, so fmt() shows the message alone.
CompatibilityError invalid(const char* message) { return {INVALID_INPUT, message, std::nullopt}; }

// A missing member or one of the wrong type throws, and the catch turns that into an abort: no
// rule can run without the table.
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
    // Only the member names of "kinds" are kept; their values are not read here.
    for (auto it = n.at("kinds").begin(); it != n.at("kinds").end(); ++it) t.node.kinds.push_back(it.key());
    return t;
  } catch (const std::exception&) {
    std::fputs("bundled file formats\n", stderr);
    std::abort();
  }
}

// An array's elements as views.
template <class View, class It>
class Elements {
 public:
  explicit Elements(It it) : it_(it) {}
  // Builds a new view on each dereference. For a SimdView that includes the scan of the element's
  // members, so a loop should dereference once per step, as range-for does.
  View operator*() const { return View(*it_); }
  Elements& operator++() {
    ++it_;
    return *this;
  }
  bool operator!=(const Elements& other) const { return it_ != other.it_; }

 private:
  It it_;
};

// The rules read values through a view: of a parsed JSON value, or of the
// compact tree the project gate builds (json_text::Tree::Value). Both answer
// the same questions the same way.
class JsonView {
 public:
  // Borrows the value, which must outlive the view and the string views taken from it.
  explicit JsonView(const json& v) : v_(&v) {}

  bool is_null() const { return v_->is_null(); }
  bool is_boolean() const { return v_->is_boolean(); }
  // nlohmann counts unsigned numbers as integers too, so they have to be excluded here.
  bool is_signed() const { return v_->is_number_integer() && !v_->is_number_unsigned(); }
  bool is_unsigned() const { return v_->is_number_unsigned(); }
  bool is_float() const { return v_->is_number_float(); }
  bool is_number() const { return v_->is_number(); }
  bool is_string() const { return v_->is_string(); }
  bool is_array() const { return v_->is_array(); }
  bool is_object() const { return v_->is_object(); }
  std::string_view string() const { return v_->get_ref<const std::string&>(); }
  int64_t signed_value() const { return v_->get<int64_t>(); }
  uint64_t unsigned_value() const { return v_->get<uint64_t>(); }
  double float_value() const { return v_->get<double>(); }
  json scalar() const { return *v_; }
  // Answers nothing for a value that is not an object, so the rules can ask any array element for
  // a member without testing its type.
  std::optional<JsonView> find(std::string_view key) const {
    if (!v_->is_object()) return std::nullopt;
    auto it = v_->find(key);
    if (it == v_->end()) return std::nullopt;
    return JsonView(*it);
  }

  using Iterator = Elements<JsonView, json::const_iterator>;
  // Only arrays are iterated.
  Iterator begin() const { return Iterator(v_->is_array() ? v_->cbegin() : v_->cend()); }
  // For a value that is not an array begin() returns this same position, so the loop runs zero
  // times.
  Iterator end() const { return Iterator(v_->cend()); }

 private:
  const json* v_;
};

// The members the rules read, numbered; -1 for any other name.
int rule_key(std::string_view key) {
  // The length rules out most names before any text is compared. A member the rules start to read
  // needs a slot here; otherwise SimdView::find reports it absent even when the file has it.
  switch (key.size()) {
    case 2: return key == "id" ? 0 : -1;
    case 4: return key == "type" ? 1 : key == "data" ? 2 : key == "kind" ? 3 : -1;
    case 5: return key == "nodes" ? 4 : key == "title" ? 5 : key == "graph" ? 6 : -1;
    case 6: return key == "format" ? 7 : -1;
    case 7: return key == "version" ? 8 : -1;
    case 8: return key == "subgraph" ? 9 : key == "canvases" ? 10 : -1;
    case 9: return key == "templates" ? 11 : -1;
    case 10: return key == "templateId" ? 12 : -1;
    default: return -1;
  }
}
// One more than the highest slot, 12. It sizes SimdView's member array, and each slot also needs
// its own bit in the 32-bit `present_`.
constexpr int RULE_KEYS = 13;

// A view of simdjson's document. Its integers come as signed unless beyond
// the signed range; the rules, like the JSON reader, call every non-negative
// integer unsigned.
class SimdView {
 public:
  using Type = simdjson::dom::element_type;
  // An object's members are looked up many times: the ones the rules read
  // are found in one pass (the last of a repeated name counts, as when JSON
  // is read anywhere else).
  explicit SimdView(simdjson::dom::element e) : e_(e) {
    // For anything but an object `present_` stays 0, so every find() answers nothing.
    simdjson::dom::object object;
    if (e_.get_object().get(object) != simdjson::SUCCESS) return;
    for (simdjson::dom::key_value_pair member : object)
      if (int slot = rule_key(member.key); slot >= 0) {
        members_[slot] = member.value;
        // An object with only "id" and "type" sets bits 0 and 1, giving 3.
        present_ |= 1u << slot;
      }
  }

  bool is_null() const { return e_.type() == Type::NULL_VALUE; }
  bool is_boolean() const { return e_.type() == Type::BOOL; }
  bool is_signed() const { return e_.type() == Type::INT64 && e_.get_int64().value_unsafe() < 0; }
  // A 5 arrives from simdjson as INT64 and still counts as unsigned here; -5 is signed only.
  bool is_unsigned() const {
    return e_.type() == Type::UINT64 || (e_.type() == Type::INT64 && e_.get_int64().value_unsafe() >= 0);
  }
  bool is_float() const { return e_.type() == Type::DOUBLE; }
  bool is_number() const { return is_signed() || is_unsigned() || is_float(); }
  bool is_string() const { return e_.type() == Type::STRING; }
  bool is_array() const { return e_.type() == Type::ARRAY; }
  bool is_object() const { return e_.type() == Type::OBJECT; }
  // Like the other unchecked getters, valid only after the matching type test.
  std::string_view string() const { return e_.get_string().value_unsafe(); }
  int64_t signed_value() const { return e_.get_int64().value_unsafe(); }
  uint64_t unsigned_value() const {
    return e_.type() == Type::UINT64 ? e_.get_uint64().value_unsafe()
                                     : static_cast<uint64_t>(e_.get_int64().value_unsafe());
  }
  double float_value() const { return e_.get_double().value_unsafe(); }
  // Copies the value out for an error message; null, arrays and objects all come out as null.
  json scalar() const {
    if (is_boolean()) return e_.get_bool().value_unsafe();
    if (is_signed()) return signed_value();
    if (is_unsigned()) return unsigned_value();
    if (is_float()) return float_value();
    if (is_string()) return std::string(string());
    return nullptr;
  }
  // Only the members the rules read.
  std::optional<SimdView> find(std::string_view key) const {
    int slot = rule_key(key);
    // The bit must be tested first: a slot that was never filled holds only a default element.
    if (slot < 0 || !(present_ >> slot & 1)) return std::nullopt;
    return SimdView(members_[slot]);
  }

  using Iterator = Elements<SimdView, simdjson::dom::array::iterator>;
  // Only arrays are iterated.
  Iterator begin() const { return Iterator(elements().begin()); }
  Iterator end() const { return Iterator(elements().end()); }

 private:
  simdjson::dom::array elements() const {
    simdjson::dom::array array;
    if (e_.get_array().get(array) != simdjson::SUCCESS) return simdjson::dom::array();
    return array;
  }
  // Points into the parser's document, so a view is valid only until that parser parses again or
  // is destroyed.
  simdjson::dom::element e_;
  std::array<simdjson::dom::element, RULE_KEYS> members_;
  uint32_t present_ = 0;
};

// Integral JSON numbers from 1 to 2^53 - 1, however they were written.
template <class V>
std::optional<uint64_t> valid_version(const V& v) {
  // Up to this bound a double holds every integer exactly, so 7 and 7.0 mean the same version.
  constexpr uint64_t MAX = (uint64_t{1} << 53) - 1;
  if (v.is_unsigned()) {
    uint64_t n = v.unsigned_value();
    if (n >= 1 && n <= MAX) return n;
    return std::nullopt;
  }
  if (v.is_signed()) {
    // A JsonView can hold a non-negative number stored as signed, for instance one set from an int
    // in code, so this branch accepts positive values too.
    int64_t n = v.signed_value();
    if (n >= 1 && static_cast<uint64_t>(n) <= MAX) return static_cast<uint64_t>(n);
    return std::nullopt;
  }
  if (v.is_float()) {
    double d = v.float_value();
    // 2.0 is read as 2, while 2.5 and 0.0 are refused. The range is tested before the cast, which
    // is undefined for a double that does not fit.
    if (std::isfinite(d) && std::floor(d) == d && d >= 1 && d <= static_cast<double>(MAX))
      return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

// Strips Unicode white space from both ends and keeps it inside; a text of nothing but spaces
// becomes empty.
std::string trim_space(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end) {
    gunichar c = g_utf8_get_char_validated(begin, end - begin);
    // GLib returns -1 for an invalid sequence and -2 for one cut short. Trimming stops there, so
    // malformed bytes are kept and g_utf8_next_char only steps over a validated character.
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

// A value that is not a string simply does not match, so a numeric "format" fails like a wrong
// name.
bool is_text(const auto& v, std::string_view text) { return v.is_string() && v.string() == text; }

// Builds the detail as the offending value, then the node's label. A kind "x" in a node titled Cut
// with id n1 gives `"x" · Cut (n1)`.
template <class V>
CompatibilityError problem(const std::string& code, const std::string& message, const std::optional<V>& value,
                           const V& node) {
  std::string title;
  // The title inside `data` wins over the node's own. If it is present but not a string, the
  // node's own title is not tried and the label falls back to the id.
  if (node.is_object()) {
    std::optional<V> source;
    auto data = node.find("data");
    if (data && data->is_object() && data->find("title")) source = data->find("title");
    else source = node.find("title");
    if (source && source->is_string()) title = trim_space(source->string());
  }
  std::string id;
  if (auto i = node.find("id"); i && i->is_string()) id = i->string();
  std::string label;
  if (title.empty()) label = id;
  else if (id.empty() || id == title) label = title;
  else label = title + " (" + id + ")";

  // Stands for a missing value and for arrays and objects, which are not written out.
  std::string text = "?";
  if (value && (value->is_null() || value->is_boolean() || value->is_number() || value->is_string()))
    text = value->scalar().dump(-1, ' ', false, json::error_handler_t::replace);
  // A title or id may hold an escaped lone surrogate; the message is UTF-8.
  std::string detail = label.empty() ? text : text + " · " + utf8::make_valid(label);
  return CompatibilityError{code, message, detail};
}

// A project must name its format and version. A node may omit either, but a format it does give
// must match.
template <class V>
Check header(const V& value, bool is_node) {
  const FormatTable& t = FORMATS();
  auto format = value.find("format");
  if (!is_node) {
    if (!format || !is_text(*format, t.project.format)) return invalid("文件不是 Kelvaris 项目。");
  } else if (format && !is_text(*format, t.node.format)) {
    return invalid("文件不是 Kelvaris 节点。");
  }

  uint64_t version;
  auto v = value.find("version");
  if (!v) {
    if (!is_node) return invalid("项目文件版本号无效。");
    // A node without a version counts as the legacy one and still has to pass the comparison
    // below.
    version = t.node.legacy_version;
  } else {
    auto parsed = valid_version(*v);
    if (!parsed) return invalid(is_node ? "节点文件版本号无效。" : "项目文件版本号无效。");
    version = *parsed;
  }

  uint64_t supported = is_node ? t.node.version : t.project.version;
  // Only the exact version passes; older and newer files are refused alike.
  if (version != supported) {
    const CodeText& c = code_text(is_node ? "UNSUPPORTED_NODE_VERSION" : "UNSUPPORTED_PROJECT_VERSION");
    return CompatibilityError{c.code, c.message, std::to_string(version) + " / " + std::to_string(supported)};
  }
  return std::nullopt;
}

template <class V>
Check graph(const V& graph, const TemplateIds* templates);

// `value` is absent for a task node without data.
template <class V>
Check definition(const std::optional<V>& value, const V& node, const TemplateIds* templates) {
  // graph() relies on this: once a definition has passed, the node's data is known to exist and to
  // be an object.
  if (!value || !value->is_object()) return invalid("节点文件内容不完整，或包含无效的节点或端口。");
  // The header comes before the kind, so a node from another version is reported as such and not
  // as an unknown kind.
  if (auto e = header(*value, true)) return e;
  if (auto kind = value->find("kind")) {
    const auto& kinds = FORMATS().node.kinds;
    // A missing kind is accepted, but one that is present and not a string counts as unknown.
    bool known = kind->is_string() && std::find(kinds.begin(), kinds.end(), kind->string()) != kinds.end();
    if (!known) {
      const CodeText& c = code_text("UNSUPPORTED_NODE_KIND");
      return problem<V>(c.code, c.message, kind, node);
    }
  }
  if (auto subgraph = value->find("subgraph")) return graph(*subgraph, templates);
  return std::nullopt;
}

template <class V>
Check graph(const V& graph, const TemplateIds* templates) {
  auto nodes = graph.find("nodes");
  // A graph without a node array has nothing to check and passes.
  if (!nodes || !nodes->is_array()) return std::nullopt;
  for (V element : *nodes) {
    std::optional<V> type = element.find("type");
    // Frames are accepted as they are; none of their members are checked.
    if (type && is_text(*type, "frame")) continue;
    if (type && is_text(*type, "task")) {
      auto data = element.find("data");
      if (auto e = definition(data, element, templates)) return e;
      // With null `templates` the references are not checked, here or in nested subgraphs.
      if (templates) {
        auto tid = data->find("templateId");
        // An absent templateId is fine, but one that is null or a number is reported like an
        // unknown id.
        if (tid && !(tid->is_string() && templates->count(tid->string()))) {
          const CodeText& c = code_text("UNKNOWN_PRESET");
          return problem<V>(c.code, c.message, tid, element);
        }
      }
      continue;
    }
    const CodeText& c = code_text("UNKNOWN_NODE_TYPE");
    return problem<V>(c.code, c.message, type, element);
  }
  return std::nullopt;
}

template <class V>
Check project(const V& value) {
  if (!value.is_object()) return invalid("文件不是 Kelvaris 项目。");
  if (auto e = header(value, false)) return e;
  // Filled from the whole template list before any graph is walked, so a node may refer to a
  // template wherever it stands in the list, including from inside another template.
  TemplateIds ids;
  auto templates = value.find("templates");
  bool has_templates = templates && templates->is_array();
  if (has_templates)
    for (V t : *templates)
      if (auto id = t.find("id"); id && id->is_string()) ids.emplace(id->string());
  if (auto e = graph(value, &ids)) return e;
  if (has_templates)
    for (V t : *templates)
      if (auto e = definition(std::optional<V>(t), t, &ids)) return e;
  if (auto canvases = value.find("canvases"); canvases && canvases->is_array())
    for (V canvas : *canvases)
      if (auto g = canvas.find("graph"))
        if (auto e = graph(*g, &ids)) return e;
  return std::nullopt;
}

}  // namespace

const FormatTable& FORMATS() {
  static const FormatTable table = parse_table();  // thread-safe one-time init
  return table;
}

// The detail is joined to the code's prefix, not to `message`; without a detail the message is the
// whole text.
std::string CompatibilityError::fmt() const {
  if (detail && code != INVALID_INPUT) return code_text(code).prefix + *detail;
  return message;
}

Check check_header(const json& value, bool is_node) { return header(JsonView(value), is_node); }

Check check_definition(const json& value, const json& node, const TemplateIds* templates) {
  return definition(std::optional<JsonView>(JsonView(value)), JsonView(node), templates);
}

Check check_graph(const json& graph_value, const TemplateIds* templates) { return graph(JsonView(graph_value), templates); }

Check check_project(const json& value) { return project(JsonView(value)); }

Check check_project(const json_text::Tree& tree) { return project(tree.root()); }

// The parser of the last quick check, for the next one: the memory of a
// fresh parser costs more in page faults than the parse itself. Taken and
// given back with one atomic exchange, never shared; one that grew for a text
// over KEEP_BYTES is not kept.
std::atomic<simdjson::dom::parser*> spare_parser{nullptr};
// 16 MiB, compared with the parser's capacity and not with the length of the last text.
constexpr size_t KEEP_BYTES = size_t{16} << 20;

namespace detail {
// The exchange takes the parser out before deleting it, so a check running at the same time keeps
// the one it already took.
void drop_spare_parser() { delete spare_parser.exchange(nullptr); }
}  // namespace detail

// True means the text parsed and no rule objected. False gives no reason: it covers malformed or
// too deeply nested text, a failed allocation and a broken rule alike.
bool project_passes_quickly(std::string_view text, bool padded) {
  // Shallower than the grammar's own limit, so that whatever this parser
  // accepts the exact reader accepts too.
  constexpr size_t MAX_DEPTH = json_text::MAX_DEPTH / 2;
  // Taking the spare leaves null behind, so a second check running meanwhile creates its own
  // parser.
  std::unique_ptr<simdjson::dom::parser> parser(spare_parser.exchange(nullptr));
  if (!parser) parser = std::make_unique<simdjson::dom::parser>();
  if (parser->capacity() < text.size() || parser->max_depth() != MAX_DEPTH) {
    // Asking for the larger of the two sizes keeps a depth change from shrinking a parser that is
    // already big enough.
    if (parser->allocate(std::max(parser->capacity(), text.size()), MAX_DEPTH) != simdjson::SUCCESS) return false;
  }
  simdjson::dom::element root;
  // Unless `padded` is set, simdjson may copy the text to get the spare bytes it reads past the
  // end; a caller that sets it promises those bytes exist.
  bool passes = parser->parse(text.data(), text.size(), !padded).get(root) == simdjson::SUCCESS && !project(SimdView(root));
  // Must come after the rules have run, since their views point into the parser. Another check may
  // have stored a spare meanwhile; the exchange hands that one back and it is deleted. A parser
  // over the limit is freed by its unique_ptr.
  if (parser->capacity() <= KEEP_BYTES) delete spare_parser.exchange(parser.release());
  return passes;
}

// Uses the same list as SimdView, so a name added to rule_key counts here too.
bool read_by_rules(std::string_view key) { return rule_key(key) >= 0; }

CompatibilityError node_problem(const std::string& code, const std::string& message, const json* value,
                                const json& node) {
  // A null `value` stays empty and appears as "?" in the detail.
  std::optional<JsonView> v;
  if (value) v = JsonView(*value);
  return problem(code, message, v, JsonView(node));
}

// Returns whether anything was added. Members already there are kept even if their values are
// wrong, and a value that is not an object is left alone.
bool stamp_node_header(json& value) {
  if (!value.is_object()) return false;
  bool added = false;
  if (!value.contains("format")) {
    value["format"] = FORMATS().node.format;
    added = true;
  }
  // header() reads a missing version as the legacy one; once stamped, the same node is read as the
  // current version.
  if (!value.contains("version")) {
    value["version"] = FORMATS().node.version;
    added = true;
  }
  return added;
}

}  // namespace file_formats
