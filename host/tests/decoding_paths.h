#pragma once
// One JSON string literal through every entry point of json_text that decodes
// strings, on one set of vector instructions at a time, so that the decoding
// paths can be compared with each other and with a reference. Shared by the
// unit tests and the fuzz target.
#include <ostream>
#include <string>
#include <string_view>

#include "json_text.h"

namespace decoding_paths {

using json_text::detail::Decoding;

inline const char* name(Decoding d) {
  switch (d) {
    case Decoding::Portable: return "portable";
    case Decoding::Avx2: return "AVX2";
    case Decoding::Avx512: return "AVX-512";
  }
  return "?";
}

// The name as a test's name may hold it.
inline std::string id(Decoding d) {
  std::string out = name(d);
  std::erase(out, '-');
  return out;
}

inline bool available(Decoding d) { return d <= json_text::detail::best(); }

// Why a test of the path is skipped where it is not available.
inline std::string lacking(Decoding d) {
  return std::string("this processor lacks the instructions of the ") + name(d) + " decoding";
}

// One decoding path for the life of the object.
class Only {
 public:
  explicit Only(Decoding d) : saved_(json_text::detail::decoding) { json_text::detail::decoding = d; }
  ~Only() { json_text::detail::decoding = saved_; }
  Only(const Only&) = delete;
  Only& operator=(const Only&) = delete;

 private:
  Decoding saved_;
};

// What each entry point made of one literal: "= " and the decoded bytes, or
// "! " and the problem with its place. Lone surrogates are kept throughout.
struct Outcomes {
  std::string parsed;    // parse: a copy decoded in place inside a fresh string
  std::string in_tree;   // read_tree: a copy decoded in place behind a key already kept
  std::string in_body;   // decode_string from the start of the body {"k":<literal>}
  std::string at_quote;  // decode_string onto the literal's own opening quote

  bool operator==(const Outcomes&) const = default;
};

inline std::string outcome(bool ok, std::string_view decoded, const json_text::Reader& reader, std::string_view text) {
  return ok ? "= " + std::string(decoded) : "! " + reader.problem().describe(text);
}

inline Outcomes decode_everywhere(std::string_view literal) {
  using json_text::LoneSurrogates;
  Outcomes out;
  {
    json_text::Problem problem;
    auto value = json_text::parse(literal, LoneSurrogates::Keep, nullptr, &problem);
    if (!value) out.parsed = "! " + problem.describe(literal);
    else out.parsed = value->is_string() ? "= " + value->get<std::string>() : "not a string " + value->dump();
  }
  {
    std::string text = "{\"key\":" + std::string(literal) + "}";
    json_text::Reader reader(text);
    json_text::Tree tree;
    bool ok = reader.read_tree(tree, [](std::string_view) { return true; });
    std::string decoded;
    if (ok) decoded = tree.root().find("key")->string();
    out.in_tree = outcome(ok, decoded, reader, text);
  }
  {
    std::string body = "{\"k\":" + std::string(literal) + "}";
    json_text::Reader reader(body);
    size_t length = 0;
    std::string key;
    bool ok = reader.consume('{') && reader.read_key(key) && reader.consume(':') &&
              reader.decode_string(body.data(), length, LoneSurrogates::Keep);
    out.in_body = outcome(ok, std::string_view(body).substr(0, length), reader, body);
  }
  {
    std::string text(literal);
    json_text::Reader reader(text);
    size_t length = 0;
    bool ok = reader.decode_string(text.data(), length, LoneSurrogates::Keep);
    out.at_quote = outcome(ok, std::string_view(text).substr(0, length), reader, text);
  }
  return out;
}

}  // namespace decoding_paths

namespace json_text::detail {
// For gtest's messages about parameters.
inline void PrintTo(Decoding d, std::ostream* os) { *os << decoding_paths::name(d); }
}  // namespace json_text::detail
