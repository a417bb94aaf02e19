#include "json_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "file_formats.h"
#include "file_io.h"
#include "project.h"
#include "test_support.h"

using json = nlohmann::json;
using json_text::LoneSurrogates;

TEST(JsonText, AcceptsExactlyTheGrammar) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"{}", true},
      {" [1, -0, 0.5e-3, 1E+2, true, false, null, \"x\"] ", true},
      {"\"\\ud83d\"", true},            // lone surrogates are grammatical
      {"\"\\ude00\\ud83d\"", true},     // in either order
      {"12345678901234567890123", true},  // beyond 64 bits: a double
      {"1e-400", true},                  // underflows to zero
      {"1e400", false},                  // beyond a double's range
      {std::string(309, '9'), false},
      {"{}\n\t\r ", true},
      {std::string("{}\0garbage{[", 12), false},
      {"{} {}", false},
      {"{}x", false},
      {"\xEF\xBB\xBF{}", false},  // marks are skipped by the caller, not the grammar
      {"", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {".5", false},
      {"+1", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"{'a':1}", false},
      {"tru", false},
      {"NaN", false},
      {"\"a\tb\"", false},         // a raw control character
      {"\"\\x\"", false},
      {"\"\\u12G4\"", false},
      {"\"\xff\"", false},          // not UTF-8
      {"\"\xC0\xAF\"", false},      // overlong
      {"\"\xED\xA0\xBD\"", false},  // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"abc", false},
      {nested(json_text::MAX_DEPTH - 1), true},
      {nested(json_text::MAX_DEPTH), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_text::valid(c.text), c.valid) << json(c.text).dump(-1, ' ', true, json::error_handler_t::replace);
    EXPECT_EQ(json_text::parse(c.text, LoneSurrogates::Keep).has_value(), c.valid) << c.text.substr(0, 40);
  }
}

TEST(JsonText, ValuesAreTheJsonLibrarysOwn) {
  const char* texts[] = {
      R"({"a":[1,-2,3.5e3,true,false,null,"x\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 中"],"b":{"c":{}},"e":"é"})",
      R"([18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809, -0, 0.1])",
      R"({"k":1,"k":2})",
  };
  for (const char* text : texts) EXPECT_EQ(json_text::parse(text, LoneSurrogates::Refuse), json::parse(text)) << text;
}

TEST(JsonText, LoneSurrogatesKeptOrRefused) {
  json_text::Problem problem;
  EXPECT_FALSE(json_text::parse("[\"a\\ud83d\"]", LoneSurrogates::Refuse, nullptr, &problem));
  EXPECT_EQ(problem.kind, json_text::Problem::Kind::LoneSurrogate);
  EXPECT_EQ(problem.describe("[\"a\\ud83d\"]"), "lone surrogate escape at line 1 column 4");
  // Kept as the code point's three-byte form, so equal texts stay equal; a
  // proper pair is one character either way.
  EXPECT_EQ(json_text::parse("\"\\ud83d\"", LoneSurrogates::Keep), json("\xED\xA0\xBD"));
  EXPECT_EQ(json_text::parse("\"\\ud83d\\ude00\"", LoneSurrogates::Keep), json("😀"));
}

TEST(JsonText, ProblemsSayWhereTheyAre) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\n  \"a\": 1,\n  x\n}", "expected a key at line 3 column 3"},
      {"[1 2]", "expected ',' or ']' at line 1 column 4"},
      {"{\"a\" 1}", "expected ':' at line 1 column 6"},
      {"\"\xff\"", "invalid UTF-8 at line 1 column 2"},
      {"[] x", "trailing characters after the value at line 1 column 4"},
  };
  for (const auto& [text, expected] : cases) {
    json_text::Problem problem;
    EXPECT_FALSE(json_text::parse(text, LoneSurrogates::Keep, nullptr, &problem));
    EXPECT_EQ(problem.describe(text), expected);
  }
}

TEST(JsonText, TreeKeepsOnlyWhatTheFilterAsksFor) {
  auto keep = [](std::string_view key) { return key == "id" || key == "list"; };
  auto tree = json_text::parse_tree(R"({"id":"a","skip":{"id":1},"list":[{"id":2,"x":3},"\u00e9"],"id":"b\"c"})", keep);
  ASSERT_TRUE(tree);
  auto root = tree->root();
  ASSERT_TRUE(root.is_object());
  EXPECT_EQ(root.find("id")->string(), "b\"c");  // the last of a repeated name
  EXPECT_FALSE(root.find("skip"));
  std::vector<std::string> items;
  for (auto item : *root.find("list")) items.push_back(item.is_object() ? item.find("id")->scalar().dump() : std::string(item.string()));
  EXPECT_EQ(items, (std::vector<std::string>{"2", "é"}));
  EXPECT_FALSE(json_text::parse_tree("{\"id\":1} x", keep));
}

// The quick gate may refuse what the grammar allows, but must never pass a
// text that the exact reader and the rules refuse.
TEST(JsonText, QuickGateNeverPassesWhatTheExactGateRefuses) {
  std::string base = R"({"format":"kelvaris","version":1,"nodes":[{"id":"n","type":"task","data":{"format":"kelvaris-node","version":1,"title":"T\u00e9","kind":"io","templateId":"t"}}],"templates":[{"id":"t","kind":"dot"}],"canvases":[{"graph":{"nodes":[]}}]})";
  auto exact = [](const std::string& text) {
    auto tree = json_text::parse_tree(text, file_formats::read_by_rules);
    return tree && !file_formats::check_project(*tree);
  };
  ASSERT_TRUE(exact(base));
  ASSERT_TRUE(file_formats::project_passes_quickly(base, false));
  std::mt19937 rng(15);
  const char alphabet[] = "{}[]\",:\\u0123456789abcdefEe+-. \n\tkvx\x80\xc3\xa9\xed\xa0";
  int passed = 0;
  for (int i = 0; i < 20000; i++) {
    std::string s = base;
    for (int e = 1 + rng() % 3; e > 0; e--) {
      size_t at = rng() % s.size();
      char c = rng() % 8 == 0 ? '\0' : alphabet[rng() % (sizeof alphabet - 1)];
      if (rng() % 2) s[at] = c;
      else s.insert(at, 1, c);
    }
    if (file_formats::project_passes_quickly(s, false)) {
      passed++;
      EXPECT_TRUE(exact(s)) << json(s).dump(-1, ' ', true, json::error_handler_t::replace);
    }
  }
  EXPECT_GT(passed, 0);
}

// Shared with the front end's tests, whose column is `browser`: the document
// readers built on this grammar (node files, the project gate) read what the
// table says, into the value it gives.
TEST(JsonText, AgreesWithTheFrontEndOnTheSharedTexts) {
  std::ifstream file(KELVARIS_SOURCE_DIR "/tests/fixtures/json_texts.json");
  json fixture = json::parse(file);
  for (const json& row : fixture.at("texts")) {
    const std::string text = row.contains("nest") ? nested(row.at("nest").get<int>()) : row.at("text").get<std::string>();
    const bool read = row.at("host");
    auto value = file_io::parse_json(text);
    EXPECT_EQ(value.has_value(), read) << row.at("case");
    if (value && row.contains("value")) EXPECT_EQ(*value, row.at("value")) << row.at("case");
    EXPECT_EQ(project::validate(text) != "项目文件不是有效的 JSON。", read) << row.at("case");
  }
}
