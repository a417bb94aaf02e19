/*
 * Checks the rules that accept or refuse project and node documents, together with the exact text
 * a refusal shows. Project cases go through project_error, which puts one value to the value
 * check, the same check over a parsed tree, and the quick gate, and expects one answer from the
 * three. Small builders make a plain project or task, and a case then spoils one part of it. The
 * last test sets the huge-page switch and drops the kept parser itself, because both outlive a
 * single call.
 */
#include "file_formats.h"

#include <gtest/gtest.h>

#include "huge_pages.h"

using file_formats::check_definition;
using file_formats::check_header;
using file_formats::check_project;
using json = nlohmann::json;

namespace {

// The display text of a failed check, or "" when it passes. The rules read
// the parsed value, the exact gate's tree and the quick gate's document the
// same way.
std::string project_error(const json& value) {
  auto e = check_project(value);
  std::string text = value.dump();
  auto tree = json_text::parse_tree(text, file_formats::read_by_rules);
  auto from_tree = check_project(*tree);
  // Both sides become "" when there is no error, so this catches a refusal by one reader alone as
  // well as two different messages.
  EXPECT_EQ(from_tree ? from_tree->fmt() : "", e ? e->fmt() : "") << text;
  // The quick gate answers only yes or no, so it is held against whether an error exists, not
  // against its text.
  EXPECT_EQ(file_formats::project_passes_quickly(text, false), !e) << text;
  return e ? e->fmt() : "";
}

// Null templates leave the key out entirely, while an empty array would be written into the
// project.
json project_with(json nodes, json templates = nullptr) {
  json p = {{"format", "kelvaris"}, {"version", 1}, {"nodes", std::move(nodes)}};
  if (!templates.is_null()) p["templates"] = std::move(templates);
  return p;
}

// Keys in `extra` land inside data and replace a title given there; id and type stay out of their
// reach.
json task(const char* id, const char* title, json extra = json::object()) {
  json data = {{"title", title}};
  data.update(extra);
  return {{"id", id}, {"type", "task"}, {"data", data}};
}

}  // namespace

// The values are spelled out here so that a changed table fails even if the checks reading it
// still agree with each other. The order of the kinds counts too, as vectors compare element by
// element.
TEST(FileFormats, TableIsTheSharedOne) {
  const auto& t = file_formats::FORMATS();
  EXPECT_EQ(t.project.format, "kelvaris");
  EXPECT_EQ(t.project.version, 1u);
  EXPECT_EQ(t.node.format, "kelvaris-node");
  EXPECT_EQ(t.node.legacy_version, 1u);
  EXPECT_EQ(t.node.kinds, (std::vector<std::string>{"io", "comment", "image", "table", "dot"}));
}

struct HeaderCase {
  const char* text;
  bool node;
  const char* expected;  // display text, "" when it passes
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in HeaderCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << (c.node ? "node " : "project ") << c.text; }

class Header : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Header, Check) {
  const HeaderCase& c = GetParam();
  auto e = check_header(json::parse(c.text), c.node);
  EXPECT_EQ(e ? e->fmt() : "", c.expected) << c.text;
}

// The version's value counts, not its spelling: 1.0 passes as 1, and 2.0 is refused as unsupported
// version 2, whereas 1.5, 0 and 2^53 are invalid numbers. Node headers may omit both fields, but a
// null format is not an omitted one and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Header,
    ::testing::Values(
        HeaderCase{R"({"format":"kelvaris","version":1})", false, ""},
        HeaderCase{R"({"format":"kelvaris","version":1.0})", false, ""},
        HeaderCase{R"({"version":1})", false, "文件不是 Kelvaris 项目。"},
        HeaderCase{R"({"format":5,"version":1})", false, "文件不是 Kelvaris 项目。"},
        HeaderCase{R"({"format":"kelvaris-node","version":1})", false, "文件不是 Kelvaris 项目。"},
        HeaderCase{R"({"format":"kelvaris"})", false, "项目文件版本号无效。"},
        HeaderCase{R"({"format":"kelvaris","version":1.5})", false, "项目文件版本号无效。"},
        HeaderCase{R"({"format":"kelvaris","version":0})", false, "项目文件版本号无效。"},
        HeaderCase{R"({"format":"kelvaris","version":-1})", false, "项目文件版本号无效。"},
        HeaderCase{R"({"format":"kelvaris","version":"1"})", false, "项目文件版本号无效。"},
        HeaderCase{R"({"format":"kelvaris","version":9007199254740992})", false, "项目文件版本号无效。"},
        HeaderCase{R"({"format":"kelvaris","version":3})", false, "不支持的项目文件版本（文件 / 支持）：3 / 1"},
        HeaderCase{R"({"format":"kelvaris","version":2.0})", false, "不支持的项目文件版本（文件 / 支持）：2 / 1"},
        HeaderCase{R"({})", true, ""},
        HeaderCase{R"({"format":null})", true, "文件不是 Kelvaris 节点。"},
        HeaderCase{R"({"version":"1"})", true, "节点文件版本号无效。"},
        HeaderCase{R"({"version":3})", true, "不支持的节点文件版本（文件 / 支持）：3 / 1"}));

// The display text with its "3 / 1" differs from the message, so the message and code are checked
// separately.
TEST(FileFormats, VersionErrorsCarryCodeAndMessage) {
  auto e = check_header(json::parse(R"({"format":"kelvaris","version":3})"), false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, "UNSUPPORTED_PROJECT_VERSION");
  EXPECT_EQ(e->message, "项目文件版本不受支持。");
  auto invalid = check_header(json::parse(R"({"format":"kelvaris","version":0})"), false);
  EXPECT_EQ(invalid->code, "INVALID_INPUT");
  EXPECT_FALSE(invalid->detail);
}

// A missing kind passes. A wrong one is quoted as JSON, so "chart" keeps its quotes and 5 has
// none, and the label comes from the second argument. An array fails as a whole, without a label.
TEST(FileFormats, NodeKinds) {
  json node = task("node-1", "Load");
  EXPECT_FALSE(check_definition(json::parse(R"({"kind":"table"})"), node, nullptr));
  EXPECT_FALSE(check_definition(json::object(), node, nullptr));
  EXPECT_EQ(check_definition(json::parse(R"({"kind":"chart"})"), node, nullptr)->fmt(),
            "不支持的节点类型 \"chart\" · Load (node-1)");
  EXPECT_EQ(check_definition(json::parse(R"({"kind":5})"), node, nullptr)->fmt(), "不支持的节点类型 5 · Load (node-1)");
  EXPECT_EQ(check_definition(json::array(), node, nullptr)->fmt(), "节点文件内容不完整，或包含无效的节点或端口。");
}

TEST(FileFormats, GraphElements) {
  EXPECT_EQ(project_error(project_with(json::array())), "");
  // The outermost braces build the nodes array: key and value pairs become one object, and the
  // extra pair wraps it as a single element.
  EXPECT_EQ(project_error(project_with({{{"id", "f"}, {"type", "frame"}}})), "");
  EXPECT_EQ(project_error(project_with({{{"id", "g-1"}, {"type", "group"}, {"title", "Box"}}})),
            "未知节点类型 \"group\" · Box (g-1)");
  // Without a title the label is the id alone; the bare 42 below has neither, so its label
  // disappears.
  EXPECT_EQ(project_error(project_with({{{"id", "x"}}})), "未知节点类型 ? · x");
  EXPECT_EQ(project_error(project_with({42})), "未知节点类型 ?");
  // A task without data fails the definition's object rule.
  EXPECT_EQ(project_error(project_with({{{"id", "t"}, {"type", "task"}}})),
            "节点文件内容不完整，或包含无效的节点或端口。");
}

TEST(FileFormats, TemplateReferences) {
  json node = task("node-7", "Load", {{"templateId", "t-1"}});
  // This project has no templates key at all, which counts as knowing no templates rather than as
  // skipping the lookup.
  EXPECT_EQ(project_error(project_with({node})), "项目引用了未知的预定义节点 \"t-1\" · Load (node-7)");
  EXPECT_EQ(project_error(project_with({node}, {{{"id", "t-1"}, {"title", "T"}}})), "");
  // The same node inside a node file's subgraph, checked without a set, passes.
  json definition = {{"subgraph", {{"nodes", {node}}}}};
  EXPECT_FALSE(check_definition(definition, definition, nullptr));
}

TEST(FileFormats, LabelsComeFromTheInnermostNode) {
  json inner = task("inner-1", "  Deep  ", {{"kind", "chart"}});
  json tmpl = {{"id", "t-1"}, {"title", "Outer"}, {"subgraph", {{"nodes", {inner}}}}};
  // The label is the inner task's, trimmed from "  Deep  ", not that of the template "Outer"
  // around it.
  EXPECT_EQ(project_error(project_with(json::array(), {tmpl})), "不支持的节点类型 \"chart\" · Deep (inner-1)");
  json canvas_node = task("same", "same", {{"kind", "x"}});
  json p = project_with(json::array());
  p["canvases"] = {{{"id", "c"}, {"graph", {{"nodes", {canvas_node}}}}}};
  // Title and id are equal here, so the label shows the word once instead of "same (same)".
  EXPECT_EQ(project_error(p), "不支持的节点类型 \"x\" · same");
}

// The result tells whether the header was filled in: a complete one and a non-object both answer
// false.
TEST(FileFormats, StampNodeHeader) {
  json full = {{"format", "kelvaris-node"}, {"version", 1}};
  EXPECT_FALSE(file_formats::stamp_node_header(full));
  json bare = {{"format", "kelvaris-node"}};
  EXPECT_TRUE(file_formats::stamp_node_header(bare));
  EXPECT_EQ(bare["version"], 1);
  json odd = {{"format", "other"}};
  EXPECT_TRUE(file_formats::stamp_node_header(odd));
  EXPECT_EQ(odd["format"], "other");  // existing values are never changed
  json list = json::array();
  EXPECT_FALSE(file_formats::stamp_node_header(list));
}

// The quick gate's parser is either fresh or kept from the last check, and
// asks for huge pages or not; none of that changes an answer. The large texts
// make a kept parser grow and take the huge-page hint on every buffer.
TEST(FileFormats, QuickGateAnswersAlikeWhateverItsParser) {
  json many = json::array();
  for (int i = 0; i < 16000; i++) {
    std::string id = "node-" + std::to_string(i);
    many.push_back(task(id.c_str(), "A step with a title long enough to fill the text", {{"kind", "io"}}));
  }
  json large = project_with(many);
  json large_bad = large;
  // The bad node goes last, so the nodes before it are all valid and only the end of the text
  // decides the answer.
  large_bad["nodes"].push_back({{"id", "last"}, {"type", "group"}});
  struct Case {
    const char* name;
    std::string text;
    bool passes;
  };
  const Case cases[] = {
      {"small valid", project_with({task("a", "A")}).dump(), true},
      {"small, unknown node", project_with({{{"id", "x"}}}).dump(), false},
      {"not JSON", "{\"format\": \"kelvaris\", \"version\": 1, \"nodes\": [", false},
      {"large valid", large.dump(2), true},
      {"large, unknown node at the end", large_bad.dump(2), false},
      {"large, cut short", large.dump(2).substr(0, large.dump(2).size() - 1), false},
  };
  // Guards the premise: fewer nodes or a shorter title could bring the text under 2 MiB, and the
  // large cases would pass without being large. It stops the test before the global switch is
  // touched.
  ASSERT_GT(cases[3].text.size(), size_t{2} << 20);
  for (bool huge : {false, true}) {
    huge_pages::enabled = huge;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (huge ? ", huge pages" : ", plain pages"));
      // Dropping the parser makes the next call start fresh, and the call after it reuses what
      // that one left.
      file_formats::detail::drop_spare_parser();
      EXPECT_EQ(file_formats::project_passes_quickly(c.text, false), c.passes) << "fresh parser";
      EXPECT_EQ(file_formats::project_passes_quickly(c.text, false), c.passes) << "kept parser";
    }
    // One kept parser through every case: it grows for the large texts and
    // then serves the small ones with room to spare.
    file_formats::detail::drop_spare_parser();
    for (const Case& c : cases) EXPECT_EQ(file_formats::project_passes_quickly(c.text, false), c.passes) << c.name;
    // The first round runs from small to large; only this second one gives small texts to a grown
    // parser, starting right after the cut-short text failed.
    for (const Case& c : cases) EXPECT_EQ(file_formats::project_passes_quickly(c.text, false), c.passes) << c.name;
  }
  // Later tests in the same process share this switch, so it is turned back on.
  huge_pages::enabled = true;
}
