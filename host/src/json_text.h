#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// JSON texts read exactly by the grammar: one value, white space around it and
// nothing else, strings of valid UTF-8 whose escapes may name any UTF-16 code
// unit. One pass; what is only checked is never copied, and what is kept goes
// into a compact tree, so a large project is read in about the time its bytes
// take to reach the disk.
namespace json_text {

inline constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Arrays and objects nested this deep or deeper are refused. Far above what
// the editor writes (it refuses to pack more than 64 levels), low enough that
// hostile input cannot exhaust a worker's stack.
inline constexpr int MAX_DEPTH = 1024;

std::string_view skip_boms(std::string_view text);

// How an escaped surrogate without its partner ("\ud83d") is read. The
// grammar allows it, and the front end writes one for a lone surrogate in a text.
enum class LoneSurrogates {
  // As the code point's three-byte form, so that texts compare equal exactly
  // when the front end's texts do.
  Keep,
  // Refused: a text that becomes a path, a name or an answer must be UTF-8.
  Refuse,
};

struct Problem {
  enum class Kind { Syntax, LoneSurrogate };
  Kind kind = Kind::Syntax;
  std::string what;
  size_t offset = 0;  // in bytes from the start of the text
  // Where the offset lies, when the reader had to note it because the text
  // was decoded in place and no longer shows it; 0 when describe counts.
  size_t line = 0, column = 0;

  // "expected a value at line 1 column 5"
  std::string describe(std::string_view text) const;
};

// Decides which members of an object are kept; the others are checked and dropped.
using KeyFilter = bool (*)(std::string_view key);

// The members of a text that a filter kept, as a compact read-only tree: one
// array of small nodes and one buffer of decoded strings, so building it costs
// no allocation per value.
class Tree {
 public:
  class Value;
  Value root() const;

 private:
  friend class Reader;
  enum class Kind : uint8_t { Null, BoolFalse, BoolTrue, Signed, Unsigned, Float, String, Key, Array, Object };
  struct Node {
    Kind kind;
    uint32_t size;  // a string's length; a container's index after its last node
    uint64_t data;  // a string's offset in strings_; a number's bits
  };
  size_t after(size_t at) const { return nodes_[at].kind >= Kind::Array ? nodes_[at].size : at + 1; }

  std::vector<Node> nodes_;
  std::string strings_;
};

class Tree::Value {
 public:
  Value(const Tree* tree, size_t at) : tree_(tree), at_(at) {}

  bool is_null() const { return kind() == Kind::Null; }
  bool is_boolean() const { return kind() == Kind::BoolFalse || kind() == Kind::BoolTrue; }
  bool is_signed() const { return kind() == Kind::Signed; }
  bool is_unsigned() const { return kind() == Kind::Unsigned; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_number() const { return is_signed() || is_unsigned() || is_float(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  std::string_view string() const;
  int64_t signed_value() const;
  uint64_t unsigned_value() const;
  double float_value() const;
  // A null, boolean, number or text as a JSON value; null for anything else.
  nlohmann::json scalar() const;

  // The value of the member called key (the last one when it repeats).
  std::optional<Value> find(std::string_view key) const;

  // The elements of an array (nothing for anything else).
  class Iterator {
   public:
    Iterator(const Tree* tree, size_t at) : tree_(tree), at_(at) {}
    Value operator*() const { return Value(tree_, at_); }
    Iterator& operator++() {
      at_ = tree_->after(at_);
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const Tree* tree_;
    size_t at_;
  };
  Iterator begin() const { return Iterator(tree_, is_array() ? at_ + 1 : at_); }
  Iterator end() const { return Iterator(tree_, is_array() ? tree_->nodes_[at_].size : at_); }

 private:
  Kind kind() const { return tree_->nodes_[at_].kind; }
  const Tree* tree_;
  size_t at_;
};

// A cursor over one text. Every read checks the grammar; the first problem
// stops the reader and stays in problem().
class Reader {
 public:
  explicit Reader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // The next character after white space, or '\0' at the end.
  char peek();
  // Skips white space and the character c when it comes next.
  bool consume(char c);
  // The character c next, after white space; otherwise a problem saying `what`.
  bool expect(char c, const char* what);
  // Only white space is left; otherwise a problem.
  bool finish();
  // Enters the object that comes next after white space, which counts as one
  // level of nesting like any other; otherwise a problem saying `what`.
  bool open_object(const char* what);
  // Leaves the object entered last when '}' comes next; otherwise a problem.
  bool close_object(const char* what);

  bool skip_value();
  bool read_value(nlohmann::json& out, LoneSurrogates lone, KeyFilter keep = nullptr);
  // The value with only the members `keep` accepts, lone surrogates kept.
  bool read_tree(Tree& out, KeyFilter keep);
  // The string at the cursor, decoded.
  bool read_string(std::string& out, LoneSurrogates lone);
  // An object member's name: read_string with "expected a key" when none comes.
  bool read_key(std::string& out);
  // Decodes the string at the cursor to `out`, which points into the text
  // itself at or before the string's opening quote: decoded text is never
  // longer than its escaped form, and the decoder's wide stores land only on
  // bytes already read, so nothing unread is overwritten.
  bool decode_string(char* out, size_t& length, LoneSurrogates lone);

  const Problem& problem() const { return problem_; }
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

 private:
  struct Number {
    Tree::Kind kind;
    uint64_t bits;
  };

  char next();
  bool take(char c);
  bool fail(const char* at, const char* what, Problem::Kind kind = Problem::Kind::Syntax);
  template <bool Write>
  const char* string_body(const char* p, char*& out, LoneSurrogates lone);
  template <bool Write>
  const char* special(const char* p, char*& out, LoneSurrogates lone);
  bool append_string(std::string& buffer, LoneSurrogates lone);
  const char* number(const char* p, Number* out);
  bool read_number(Number& out);
  bool literal(std::string_view word);
  bool enter();
  bool tree_value(Tree& tree, KeyFilter keep);

  void count_lines(const char* to);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  Problem problem_;
  // Once decode_string has written into the text, line feeds before the
  // cursor can no longer be counted there; they are counted up to `counted_`
  // before each string is decoded (a string holds none of its own).
  bool written_ = false, decoding_ = false;
  const char* counted_ = begin_;
  size_t lines_ = 1;
  const char* line_start_ = begin_;
};

// The text as one value, white space around it allowed; nothing when it is
// not exactly one JSON value (the reason in `problem` when given).
std::optional<nlohmann::json> parse(std::string_view text, LoneSurrogates lone, KeyFilter keep = nullptr,
                                    Problem* problem = nullptr);

// The text as one value with only the members `keep` accepts at every level.
std::optional<Tree> parse_tree(std::string_view text, KeyFilter keep);

// The text is exactly one JSON value with white space around it.
bool valid(std::string_view text);

namespace detail {
// The vector instructions that decode long strings: the widest the processor
// has. Tests and benchmarks lower it to check every path on one machine.
enum class Decoding { Portable, Avx2, Avx512 };
extern Decoding decoding;
Decoding best();
}  // namespace detail

}  // namespace json_text
