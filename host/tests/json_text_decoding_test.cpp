// String decoding on each set of vector instructions on its own, whatever the
// processor would pick: every entry point against a known answer, wherever
// escapes and multi-byte characters fall against the 16-, 32- and 64-byte blocks.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "commands.h"
#include "decoding_paths.h"
#include "dispatcher.h"
#include "json_text.h"

using json = nlohmann::json;
using decoding_paths::Decoding;
using decoding_paths::Outcomes;

namespace {

class DecodingPath : public ::testing::TestWithParam<Decoding> {
 protected:
  void SetUp() override {
    if (!decoding_paths::available(GetParam())) GTEST_SKIP() << decoding_paths::lacking(GetParam());
    only_.emplace(GetParam());
  }

 private:
  std::optional<decoding_paths::Only> only_;
};

std::string path_name(const ::testing::TestParamInfo<Decoding>& info) { return decoding_paths::id(info.param); }

// A piece of a literal as written and as decoded.
struct Piece {
  std::string raw, decoded;
};

const Piece ESCAPES[] = {
    {"\\n", "\n"},          {"\\\"", "\""},     {"\\\\", "\\"},      {"\\/", "/"},
    {"\\t", "\t"},          {"\\b", "\b"},      {"\\f", "\f"},       {"\\r", "\r"},
    {"\\u00e9", "é"},       {"\\u4E2D", "中"},  {"\\u0000", std::string(1, '\0')},
    {"\\ud83d\\ude00", "😀"},  // a pair, split wherever the offset puts it
    {"\\udc00", "\xED\xB0\x80"},  // lone surrogates keep the code point's three-byte form
    {"\\ud83d", "\xED\xA0\xBD"},  // followed by plain text below, never by its partner
};

const Piece CHARACTERS[] = {
    {"é", "é"}, {"中", "中"}, {"😀", "😀"}, {"\xEF\xBF\xBF", "\xEF\xBF\xBF"}, {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"\x7F", "\x7F"},
};

Outcomes all(const std::string& decoded) {
  std::string expected = "= " + decoded;
  return {expected, expected, expected, expected};
}

std::string literal_of(const std::string& raw) { return "\"" + raw + "\""; }

std::string printable(const std::string& text) { return json(text).dump(-1, ' ', true, json::error_handler_t::replace); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Each, DecodingPath, ::testing::Values(Decoding::Portable, Decoding::Avx2, Decoding::Avx512),
                         path_name);

// The tail lengths end the string right after the escape, one byte later, and
// a block later.
TEST_P(DecodingPath, EscapeAtEveryOffsetOfABlock) {
  for (const Piece& e : ESCAPES)
    for (size_t at = 0; at <= 130; at++)
      for (size_t tail : {0, 1, 31, 70}) {
        std::string before(at, 'a'), after(tail, 'b');
        std::string literal = literal_of(before + e.raw + after);
        EXPECT_EQ(decoding_paths::decode_everywhere(literal), all(before + e.decoded + after)) << printable(literal);
      }
}

// A second escape after the first, each anywhere in the first blocks: the
// first leaves the output trailing the input by one to five bytes.
TEST_P(DecodingPath, TwoEscapesAtEveryPairOfOffsets) {
  const Piece first[] = {{"\\n", "\n"}, {"\\u00e9", "é"}};
  size_t k = 0;
  for (const Piece& e : first)
    for (size_t at = 0; at <= 130; at++)
      for (size_t second = at + e.raw.size(); second <= 131; second++) {
        const Piece& f = ESCAPES[k++ % std::size(ESCAPES)];
        std::string before(at, 'a'), between(second - at - e.raw.size(), 'c'), after = "xyz";
        std::string literal = literal_of(before + e.raw + between + f.raw + after);
        EXPECT_EQ(decoding_paths::decode_everywhere(literal), all(before + e.decoded + between + f.decoded + after))
            << printable(literal);
      }
}

TEST_P(DecodingPath, MultiByteCharactersAcrossBlockEnds) {
  for (const Piece& c : CHARACTERS)
    for (const std::string lead : {"", "\\n", "\\u00e9"})
      for (size_t at = 0; at <= 130; at++)
        for (size_t tail : {0, 70}) {
          std::string before = lead + std::string(at, 'a'), after(tail, 'b');
          std::string literal = literal_of(before + c.raw + after);
          std::string decoded_lead = lead.empty() ? "" : lead == "\\n" ? "\n" : "é";
          EXPECT_EQ(decoding_paths::decode_everywhere(literal),
                    all(decoded_lead + std::string(at, 'a') + c.decoded + after))
              << printable(literal);
        }
}

// Broken characters and escapes fail the same way wherever they fall.
TEST_P(DecodingPath, ProblemsAtEveryOffset) {
  const std::pair<std::string, std::string> broken[] = {
      {"\xE4\xB8", "invalid UTF-8"},   {"\xF0\x9F\x98", "invalid UTF-8"}, {"\xC3", "invalid UTF-8"},
      {"\xED\xA0\xBD", "invalid UTF-8"}, {"\x01", "control character in a string"},
      {"\\x", "invalid escape"},       {"\\u12G4", "invalid escape"},
  };
  for (const auto& [raw, what] : broken)
    for (size_t at = 0; at <= 130; at++)
      for (size_t tail : {0, 70}) {
        std::string literal = literal_of(std::string(at, 'a') + raw + std::string(tail, 'b'));
        Outcomes got = decoding_paths::decode_everywhere(literal);
        EXPECT_EQ(got.parsed, "! " + what + " at line 1 column " + std::to_string(at + 2)) << printable(literal);
        EXPECT_EQ(got.at_quote, got.parsed);
        EXPECT_TRUE(got.in_tree.starts_with("! " + what)) << got.in_tree;
        EXPECT_TRUE(got.in_body.starts_with("! " + what)) << got.in_body;
      }
}

// Random literals, each character written in one of its spellings, with
// plain runs between them that make the vector loops take whole blocks.
TEST_P(DecodingPath, RandomLiteralsDecodeToWhatWasWritten) {
  const std::vector<Piece> pieces = [] {
    std::vector<Piece> all = {{"a", "a"}, {"Z", "Z"}, {" ", " "}, {"/", "/"}, {"{", "{"}, {"u", "u"}};
    for (const Piece& e : ESCAPES)
      if (e.raw != "\\ud83d" && e.raw != "\\udc00") all.push_back(e);  // the reference refuses lone surrogates
    for (const Piece& c : CHARACTERS) all.push_back(c);
    all.push_back({"\\u00E9", "é"});
    all.push_back({"\\uD83D\\uDE00", "😀"});
    return all;
  }();
  std::mt19937 rng(26);
  for (int i = 0; i < 20000; i++) {
    std::string raw, decoded;
    size_t length = rng() % 300;
    while (raw.size() < length) {
      if (rng() % 4 == 0) {
        std::string run(rng() % 90, 'p');
        raw += run;
        decoded += run;
      }
      const Piece& p = pieces[rng() % pieces.size()];
      raw += p.raw;
      decoded += p.decoded;
    }
    std::string literal = literal_of(raw);
    ASSERT_EQ(json::parse(literal), json(decoded)) << printable(literal);  // the generator itself
    EXPECT_EQ(decoding_paths::decode_everywhere(literal), all(decoded)) << printable(literal);
  }
}

namespace {

// Random text with every kind of escape, or (`plain`) only ASCII and
// one-character escapes, which the vector decoders take whole blocks of.
std::string random_text(std::mt19937& rng, size_t length, bool plain = false) {
  static const std::vector<std::string> pieces = {"a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f",
                                                  "\x01", "\x1f", "\x7f", "é", "中", "😀", "{", "}", "u"};
  size_t choices = plain ? 13 : pieces.size();
  std::string text;
  while (text.size() < length) text += pieces[rng() % choices];
  return text;
}

}  // namespace

// Decoding must give what the JSON library reads, wherever the escapes fall
// against the blocks, and for a project inside a request as for short texts.
TEST_P(DecodingPath, DecodesLikeTheJsonLibrary) {
  std::mt19937 rng(15);
  for (int i = 0; i < 400; i++) {
    std::string text = random_text(rng, rng() % 300, i % 2);
    EXPECT_EQ(decoding_paths::decode_everywhere(json(text).dump()), all(text)) << printable(text);
    // Long plain runs between escapes, and escapes with no room to spare.
    std::string sparse = std::string(rng() % 130, 'x') + text + std::string(rng() % 70, 'y');
    EXPECT_EQ(decoding_paths::decode_everywhere(json(sparse).dump()), all(sparse));
  }
  // An escape every few bytes for a megabyte, in English and in Chinese.
  for (std::string title : {"Step", "步骤"}) {
    std::string project;
    while (project.size() < (1 << 20)) project += "{\n  \"id\": \"node-1\",\n  \"title\": \"" + title + " a\\\\b\"\n},";
    EXPECT_EQ(decoding_paths::decode_everywhere(json(project).dump()), all(project));
  }
}

TEST_P(DecodingPath, DecodingStopsAtTheFirstProblem) {
  const std::string texts[] = {"\"abc\\qdef\"", "\"abc\\u12\"", "\"" + std::string(200, 'a') + "\x01\"",
                               "\"" + std::string(200, 'a') + "\\", "\"" + std::string(100, 'b') + "\xC3\""};
  for (const std::string& text : texts) {
    Outcomes got = decoding_paths::decode_everywhere(text);
    for (const std::string* o : {&got.parsed, &got.in_tree, &got.in_body, &got.at_quote})
      EXPECT_TRUE(o->starts_with("! ")) << printable(text) << " " << *o;
  }
}

// Each vector path against the portable one on arbitrary input, valid or
// not: the same decoded text or the same problem at the same place.
class VectorDecoding : public ::testing::TestWithParam<Decoding> {};

INSTANTIATE_TEST_SUITE_P(Each, VectorDecoding, ::testing::Values(Decoding::Avx2, Decoding::Avx512), path_name);

TEST_P(VectorDecoding, AgreesWithThePortablePathOnArbitraryInput) {
  if (!decoding_paths::available(GetParam())) GTEST_SKIP() << decoding_paths::lacking(GetParam());
  const std::vector<std::string> pieces = {
      "\\",     "\"",     "\\\\",       "\\\"",   "\\n",   "\\/",    "\\x",     "\\u",    "\\u12",  "\\u12G4",
      "\\u00e9", "\\ud800", "\\udc00", "\\ud800\\udc00", "é",      "中",      "😀",     "\xE4\xB8", "\xC0\xAF",
      "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x7F", "\x01", std::string(1, '\0'), "\n", "\xFF"};
  std::mt19937 rng(2026);
  for (int i = 0; i < 30000; i++) {
    std::string raw;
    for (size_t length = rng() % 260; raw.size() < length;) {
      switch (rng() % 4) {
        case 0: raw += std::string(rng() % 70, 'a'); break;
        case 1: raw += static_cast<char>(rng() % 256); break;
        default: raw += pieces[rng() % pieces.size()];
      }
    }
    std::string literal = "\"" + raw + (rng() % 8 ? "\"" : "");
    Outcomes portable;
    {
      decoding_paths::Only only(Decoding::Portable);
      portable = decoding_paths::decode_everywhere(literal);
    }
    decoding_paths::Only only(GetParam());
    EXPECT_EQ(decoding_paths::decode_everywhere(literal), portable) << printable(literal);
  }
}

// The frame decodes texts in place, so the body no longer shows the line
// feeds before a later problem: decoded "\n" escapes and bytes moved ahead
// must not count, on any path.
TEST_P(DecodingPath, ProblemsAfterDecodingInPlaceSayWhereTheyAre) {
  const dispatcher::CommandSpec* spec = nullptr;
  for (const auto& s : commands::table())
    if (std::string_view(s.name) == "save_project") spec = &s;
  ASSERT_TRUE(spec);
  const std::string frame = "invalid args for command `save_project`: ";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"contents":"a\nb","path":?})", frame + "expected a value at line 1 column 27"},
      {"{\n\"contents\":\"a\\nb\",\n  \"path\":?}", frame + "expected a value at line 3 column 10"},
      {"{\"contents\":\"" + std::string(24, ' ') + R"(\t\t\t\t\t\t\t\t\t\t\t\tab)" + "\x01\n" + std::string(40, 'c') +
           "\"}",
       frame + "control character in a string at line 1 column 64"},
      {R"({"contents":"x\ny","path":"\ud800"})",
       "invalid args `path` for command `save_project`: lone surrogate escape at line 1 column 28"},
  };
  for (const auto& [text, expected] : cases) {
    std::string body = text;
    nlohmann::json args;
    EXPECT_EQ(dispatcher::extract_args(*spec, body, args).value_or("accepted"), expected) << printable(text);
  }
}
