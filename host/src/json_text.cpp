#include "json_text.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KELVARIS_VECTOR_DECODING 1
#endif

namespace json_text {
namespace {

using json = nlohmann::json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The character a two-character escape stands for, by the character after
// the backslash; '\0' for 'u' and for anything that is not an escape.
constexpr std::array<char, 256> SIMPLE_ESCAPES = [] {
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

// Four hexadecimal digits as a UTF-16 code unit, or -1.
int hex4(const char* h) {
  int unit = 0;
  for (int i = 0; i < 4; i++) {
    char c = h[i];
    int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
    if (d < 0) return -1;
    unit = unit << 4 | d;
  }
  return unit;
}

// Surrogates take the three-byte form like any other code point of the first plane.
size_t encode(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The length of the well-formed UTF-8 character at p (its first byte is at
// least 0x80), or 0. Encoded surrogates are not well formed.
size_t utf8_length(const char* p, const char* end) {
  auto byte = [&](size_t i) { return p + i < end ? static_cast<unsigned char>(p[i]) : 0u; };
  auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(i) >= lo && byte(i) <= hi; };
  unsigned b = byte(0);
  if (b < 0xC2) return 0;
  if (b < 0xE0) return cont(1) ? 2 : 0;
  if (b < 0xF0) {
    bool second = b == 0xE0 ? cont(1, 0xA0) : b == 0xED ? cont(1, 0x80, 0x9F) : cont(1);
    return second && cont(2) ? 3 : 0;
  }
  if (b < 0xF5) {
    bool second = b == 0xF0 ? cont(1, 0x90) : b == 0xF4 ? cont(1, 0x80, 0x8F) : cont(1);
    return second && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

bool is_plain(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
}

#if defined(__SSE2__)
// Bytes that end a run of plain text inside a string: the quote, the
// backslash, controls and, through the signed comparison, every byte of 0x80
// or more.
unsigned special_mask(__m128i v) {
  __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), low)));
}
#endif

// White space from p on skipped.
[[gnu::always_inline]] inline const char* skip_ws(const char* p, const char* end) {
  if (p < end && !is_space(*p)) return p;
  // One blank after a colon.
  if (end - p >= 2 && *p == ' ' && !is_space(p[1])) return p + 1;
#if defined(__SSE2__)
  // Indentation comes in runs.
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFF;
    if (other) return p + __builtin_ctz(other);
    p += 16;
  }
#endif
  while (p < end && is_space(*p)) p++;
  return p;
}

#if KELVARIS_VECTOR_DECODING
detail::Decoding best_decoding() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2"))
    return detail::Decoding::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return detail::Decoding::Avx2;
  return detail::Decoding::Portable;
}

// Whole blocks of plain ASCII and one-character escapes, decoded without a
// branch per escape; both loops below stop before the first block holding
// anything else (the string's end, a \u escape, a control character, a
// multi-byte character or two backslashes in a row). Each block is stored
// whole at out, which lies at or before p in the same buffer, so the store
// never reaches unread input. A block whose last byte starts an escape is
// taken one byte short, and its store would cover that unread backslash
// unless out trails p: when decoding in place has not yet dropped a byte
// (out == p), the loops stop there instead and the escape is read one at a time.

// One compress instruction per 64 bytes.
[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")]] void decode_64(const char*& p, char*& out,
                                                                                const char* end) {
  const __m512i low_table = _mm512_loadu_si512(SIMPLE_ESCAPES.data());
  const __m512i high_table = _mm512_loadu_si512(SIMPLE_ESCAPES.data() + 64);
  while (end - p >= 64) {
    __m512i v = _mm512_loadu_si512(p);
    uint64_t backslashes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
    if (backslashes & (backslashes >> 1)) return;
    if (backslashes >> 63 && out == p) return;
    uint64_t taken = backslashes >> 63 ? ~uint64_t{0} >> 1 : ~uint64_t{0};
    backslashes &= taken;
    uint64_t quotes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')) & taken;
    uint64_t unusual = (_mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(0x20)) | _mm512_movepi8_mask(v)) & taken;
    uint64_t escaped = backslashes << 1;
    __m512i mapped = _mm512_permutex2var_epi8(low_table, v, high_table);
    uint64_t known = _mm512_test_epi8_mask(mapped, mapped);
    if (unusual || (quotes & ~escaped) || (escaped & ~known)) return;
    __m512i decoded = _mm512_mask_mov_epi8(v, escaped, mapped);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(~backslashes, decoded));
    size_t length = taken >> 63 ? 64 : 63;
    out += length - _mm_popcnt_u64(backslashes);
    p += length;
  }
}

// Shuffles that drop the bytes whose bit is set in an 8-bit mask, keeping
// the others in order.
constexpr std::array<std::array<uint8_t, 8>, 256> DROP = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (int mask = 0; mask < 256; mask++) {
    int kept = 0;
    for (int i = 0; i < 8; i++)
      if (!(mask >> i & 1)) table[mask][kept++] = static_cast<uint8_t>(i);
    for (; kept < 8; kept++) table[mask][kept] = 0x80;
  }
  return table;
}();

[[gnu::target("avx2")]] inline __m256i eq(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }

// The eight bytes of `half` from `from` on without those `drop` marks, written
// to out; answers where the next ones go.
[[gnu::target("avx2,popcnt")]] inline char* keep_8(char* out, __m128i half, uint32_t drop, char from) {
  __m128i shuffle = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(DROP[drop].data())),
                                 _mm_set1_epi8(from));  // unused slots stay >= 0x80
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(half, shuffle));
  return out + 8 - _mm_popcnt_u32(drop);
}

// 32 bytes at a time; the backslashes are dropped eight bytes at a time
// through a table of shuffles. The five letters that stand for controls (b f
// n r t) are told apart by their low four bits and bit 4.
[[gnu::target("avx2,popcnt")]] void decode_32(const char*& p, char*& out, const char* end) {
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                        32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                          3, 3, 3, 3, 3, 3, 3);
  const __m256i letters = _mm256_setr_epi8(0, 0, 'b', 0, 0, 0, 'f', 0, 0, 0, 'r', 0, 't', 0, 'n', 0, 0, 0, 'b', 0, 0,
                                           0, 'f', 0, 0, 0, 'r', 0, 't', 0, 'n', 0);
  const __m256i controls = _mm256_setr_epi8(0, 0, '\b', 0, 0, 0, '\f', 0, 0, 0, '\r', 0, '\t', 0, '\n', 0, 0, 0, '\b',
                                            0, 0, 0, '\f', 0, 0, 0, '\r', 0, '\t', 0, '\n', 0);
  while (end - p >= 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i is_backslash = eq(v, '\\'), is_quote = eq(v, '"');
    uint32_t backslashes = static_cast<uint32_t>(_mm256_movemask_epi8(is_backslash));
    if (backslashes & (backslashes >> 1)) return;
    if (backslashes >> 31 && out == p) return;
    uint32_t taken = backslashes >> 31 ? 0x7FFFFFFFu : 0xFFFFFFFFu;
    backslashes &= taken;
    uint32_t quotes = static_cast<uint32_t>(_mm256_movemask_epi8(is_quote)) & taken;
    // Controls and, through the signed comparison, every byte of 0x80 or more.
    uint32_t unusual = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v))) & taken;
    uint32_t escaped = backslashes << 1;
    __m256i slot = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi8(0x0F)),
                                   _mm256_and_si256(_mm256_srli_epi16(v, 1), _mm256_set1_epi8(0x08)));
    __m256i is_letter = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(letters, slot), v);
    __m256i is_known = _mm256_or_si256(_mm256_or_si256(is_letter, eq(v, '/')), _mm256_or_si256(is_quote, is_backslash));
    uint32_t known = static_cast<uint32_t>(_mm256_movemask_epi8(is_known));
    if (unusual || (quotes & ~escaped) || (escaped & ~known)) return;
    // The escaped positions as a byte mask.
    __m256i at = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(escaped)), spread);
    at = _mm256_cmpeq_epi8(_mm256_and_si256(at, bits), bits);
    __m256i d = _mm256_blendv_epi8(v, _mm256_shuffle_epi8(controls, slot), _mm256_and_si256(is_letter, at));
    uint32_t dropped = backslashes | ~taken;
    __m128i low = _mm256_castsi256_si128(d), high = _mm256_extracti128_si256(d, 1);
    out = keep_8(out, low, dropped & 0xFF, 0);
    out = keep_8(out, low, dropped >> 8 & 0xFF, 8);
    out = keep_8(out, high, dropped >> 16 & 0xFF, 0);
    out = keep_8(out, high, dropped >> 24, 8);
    p += taken >> 31 ? 32 : 31;
  }
}
#endif

}  // namespace

namespace detail {
#if KELVARIS_VECTOR_DECODING
Decoding decoding = best_decoding();
Decoding best() { return best_decoding(); }
#else
Decoding decoding = Decoding::Portable;
Decoding best() { return Decoding::Portable; }
#endif
}  // namespace detail

std::string_view skip_boms(std::string_view text) {
  while (text.starts_with(BOM)) text.remove_prefix(BOM.size());
  return text;
}

std::string Problem::describe(std::string_view text) const {
  if (line) return what + " at line " + std::to_string(line) + " column " + std::to_string(column);
  size_t at = std::min(offset, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < at; i++)
    if (text[i] == '\n') line++, line_start = i + 1;
  return what + " at line " + std::to_string(line) + " column " + std::to_string(at - line_start + 1);
}

Tree::Value Tree::root() const { return Value(this, 0); }

std::string_view Tree::Value::string() const {
  const Node& n = tree_->nodes_[at_];
  return std::string_view(tree_->strings_).substr(n.data, n.size);
}

int64_t Tree::Value::signed_value() const { return std::bit_cast<int64_t>(tree_->nodes_[at_].data); }
uint64_t Tree::Value::unsigned_value() const { return tree_->nodes_[at_].data; }
double Tree::Value::float_value() const { return std::bit_cast<double>(tree_->nodes_[at_].data); }

json Tree::Value::scalar() const {
  switch (kind()) {
    case Kind::BoolFalse: return false;
    case Kind::BoolTrue: return true;
    case Kind::Signed: return signed_value();
    case Kind::Unsigned: return unsigned_value();
    case Kind::Float: return float_value();
    case Kind::String: return std::string(string());
    default: return nullptr;
  }
}

std::optional<Tree::Value> Tree::Value::find(std::string_view key) const {
  if (!is_object()) return std::nullopt;
  std::optional<Value> found;
  // Members are a key node followed by the value's nodes.
  for (size_t i = at_ + 1, end = tree_->nodes_[at_].size; i < end; i = tree_->after(i + 1))
    if (Value(tree_, i).string() == key) found = Value(tree_, i + 1);
  return found;
}

bool Reader::fail(const char* at, const char* what, Problem::Kind kind) {
  problem_ = {kind, what, static_cast<size_t>(at - begin_)};
  if (written_) {
    // Inside the string being decoded the text may already be overwritten,
    // and it held no line feed before `at`.
    if (!decoding_) count_lines(at);
    problem_.line = lines_;
    problem_.column = static_cast<size_t>(at - line_start_) + 1;
  }
  return false;
}

void Reader::count_lines(const char* to) {
  while (counted_ < to) {
    auto* feed = static_cast<const char*>(std::memchr(counted_, '\n', static_cast<size_t>(to - counted_)));
    if (!feed) break;
    lines_++;
    line_start_ = counted_ = feed + 1;
  }
  counted_ = std::max(counted_, to);
}

inline char Reader::next() {
  p_ = skip_ws(p_, end_);
  return p_ < end_ ? *p_ : '\0';
}

inline bool Reader::take(char c) {
  p_ = skip_ws(p_, end_);
  if (p_ < end_ && *p_ == c) {
    p_++;
    return true;
  }
  return false;
}

char Reader::peek() { return next(); }
bool Reader::consume(char c) { return take(c); }

bool Reader::expect(char c, const char* what) { return take(c) || fail(p_, what); }

bool Reader::read_key(std::string& out) {
  if (next() != '"') return fail(p_, "expected a key");
  return read_string(out, LoneSurrogates::Keep);
}

bool Reader::finish() {
  p_ = skip_ws(p_, end_);
  return p_ == end_ || fail(p_, "trailing characters after the value");
}

bool Reader::open_object(const char* what) { return next() == '{' ? enter() : fail(p_, what); }

bool Reader::close_object(const char* what) {
  if (!take('}')) return fail(p_, what);
  depth_--;
  return true;
}

bool Reader::enter() {
  if (++depth_ >= MAX_DEPTH) return fail(p_, "arrays and objects nested too deep");
  p_++;
  return true;
}

// The characters of a string after its opening quote, up to and past the
// closing one. With Write the decoded text goes to `out`, which lies in the
// same buffer at or before p.
//
// Escape-dense text (a project inside a request has one every few bytes)
// would make a loop that reloads after every escape wait on each load in
// turn. Where the processor has them, 32- or 64-byte vector instructions
// decode whole blocks; the portable code finds every one-character escape of
// a 16-byte block from the block's mask, and moves the bytes after it with an
// unaligned 16-byte store. A store lands only where input was already read as
// long as `out` trails p by 16 bytes or more; closer than that, one escape at
// a time.
template <bool Write>
[[gnu::always_inline]] inline const char* Reader::string_body(const char* p, char*& out, LoneSurrogates lone) {
  for (;;) {
#if KELVARIS_VECTOR_DECODING
    if constexpr (Write) {
      if (detail::decoding == detail::Decoding::Avx512) decode_64(p, out, end_);
      else if (detail::decoding == detail::Decoding::Avx2) decode_32(p, out, end_);
    }
#endif
#if defined(__SSE2__)
    if (end_ - p >= 48 && (!Write || p - out >= 16)) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      unsigned mask = special_mask(v);
      if constexpr (Write) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      size_t removed = 0, next = 16;
      while (mask) {
        size_t i = static_cast<size_t>(__builtin_ctz(mask));
        char mapped = p[i] == '\\' ? SIMPLE_ESCAPES[static_cast<unsigned char>(p[i + 1])] : '\0';
        if (!mapped) {
          next = i;  // a quote or anything rarer: handled below
          break;
        }
        if constexpr (Write) {
          out[i - removed] = mapped;
          removed++;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2 - removed),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2)));
        }
        mask &= ~(3u << i);  // the escaped character may be a quote or backslash itself
        if (i == 15) next = 17;
      }
      p += next;
      if constexpr (Write) out += next - removed;
      if (next >= 16) continue;
    } else
#endif
    {
      while (p < end_ && is_plain(*p)) {
        if constexpr (Write) *out++ = *p;
        p++;
      }
      if (p >= end_) {
        fail(p, "unterminated string");
        return nullptr;
      }
      if (*p == '\\' && end_ - p >= 2) {
        if (char mapped = SIMPLE_ESCAPES[static_cast<unsigned char>(p[1])]) {
          if constexpr (Write) *out++ = mapped;
          p += 2;
          continue;
        }
      }
    }
    if (*p == '"') return p + 1;
    if (!(p = special<Write>(p, out, lone))) return nullptr;
  }
}

// One \u escape (with its partner) or one character of two to four bytes;
// a control character, another escape or a cut-off text is a problem.
template <bool Write>
[[gnu::noinline]] const char* Reader::special(const char* p, char*& out, LoneSurrogates lone) {
  auto c = static_cast<unsigned char>(*p);
  if (c == '\\') {
    if (end_ - p < 2) {
      fail(p, "unterminated string");
      return nullptr;
    }
    int unit = p[1] == 'u' && end_ - p >= 6 ? hex4(p + 2) : -1;
    if (unit < 0) {
      fail(p, "invalid escape");
      return nullptr;
    }
    const char* escape = p;
    p += 6;
    uint32_t cp = static_cast<uint32_t>(unit);
    bool lone_unit = false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = end_ - p >= 6 && p[0] == '\\' && p[1] == 'u' ? hex4(p + 2) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + (static_cast<uint32_t>(unit - 0xD800) << 10) + static_cast<uint32_t>(low - 0xDC00);
        p += 6;
      } else {
        lone_unit = true;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      lone_unit = true;
    }
    if (lone_unit && lone == LoneSurrogates::Refuse) {
      fail(escape, "lone surrogate escape", Problem::Kind::LoneSurrogate);
      return nullptr;
    }
    if constexpr (Write) out += encode(cp, out);
    return p;
  }
  if (c < 0x20) {
    fail(p, "control character in a string");
    return nullptr;
  }
  size_t n = utf8_length(p, end_);
  if (n == 0) {
    fail(p, "invalid UTF-8");
    return nullptr;
  }
  if constexpr (Write)
    for (size_t i = 0; i < n; i++) *out++ = p[i];
  return p + n;
}

bool Reader::decode_string(char* out, size_t& length, LoneSurrogates lone) {
  if (next() != '"') return fail(p_, "expected a string");
  count_lines(p_);
  written_ = decoding_ = true;
  char* start = out;
  const char* after = string_body<true>(p_ + 1, out, lone);
  decoding_ = false;
  if (!after) return false;
  counted_ = after;
  length = static_cast<size_t>(out - start);
  p_ = after;
  return true;
}

bool Reader::append_string(std::string& buffer, LoneSurrogates lone) {
  if (next() != '"') return fail(p_, "expected a string");
  const char* raw = p_ + 1;
  char* none = nullptr;
  const char* after = string_body<false>(raw, none, lone);
  if (!after) return false;
  p_ = after;
  size_t length = static_cast<size_t>(after - 1 - raw);
  if (!std::memchr(raw, '\\', length)) {
    buffer.append(raw, length);
    return true;
  }
  // Decode a copy in place; it keeps the closing quote, which ends the decoding.
  size_t base = buffer.size();
  buffer.append(raw, length + 1);
  Reader copy(std::string_view(buffer).substr(base));
  const char* from = buffer.data() + base;
  char* to = buffer.data() + base;
  if (!copy.string_body<true>(from, to, lone)) {
    // The text was checked above, so this is the decoder's own fault; a
    // string cut short must never pass for the whole one.
    buffer.resize(base);
    problem_ = copy.problem();
    problem_.offset += static_cast<size_t>(raw - begin_);
    return false;
  }
  buffer.resize(static_cast<size_t>(to - buffer.data()));
  return true;
}

bool Reader::read_string(std::string& out, LoneSurrogates lone) {
  out.clear();
  return append_string(out, lone);
}

const char* Reader::number(const char* p, Number* out) {
  const char* start = p;
  bool negative = *p == '-';
  if (negative) p++;
  const char* digits = p;
  if (p < end_ && *p == '0') {
    p++;
  } else if (p < end_ && *p >= '1' && *p <= '9') {
    while (p < end_ && is_digit(*p)) p++;
  } else {
    fail(start, "invalid number");
    return nullptr;
  }
  size_t integer_digits = static_cast<size_t>(p - digits);
  bool fraction = p < end_ && *p == '.', exponent = false;
  if (fraction) {
    if (++p >= end_ || !is_digit(*p)) {
      fail(start, "invalid number");
      return nullptr;
    }
    while (p < end_ && is_digit(*p)) p++;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    exponent = true;
    if (++p < end_ && (*p == '+' || *p == '-')) p++;
    if (p >= end_ || !is_digit(*p)) {
      fail(start, "invalid number");
      return nullptr;
    }
    while (p < end_ && is_digit(*p)) p++;
  }
  // Without an exponent, 308 digits before the point always fit a double.
  if (!out && !exponent && integer_digits <= 308) return p;

  if (!fraction && !exponent) {
    if (negative) {
      int64_t v;
      auto r = std::from_chars(start, p, v);
      if (r.ec == std::errc() && r.ptr == p) {
        if (out) *out = {Tree::Kind::Signed, std::bit_cast<uint64_t>(v)};
        return p;
      }
    } else {
      uint64_t v;
      auto r = std::from_chars(start, p, v);
      if (r.ec == std::errc() && r.ptr == p) {
        if (out) *out = {Tree::Kind::Unsigned, v};
        return p;
      }
    }
    // Beyond 64 bits: a floating-point number like any other.
  }
  std::string text(start, p);
  double value = g_ascii_strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) {
    fail(start, "number out of range");
    return nullptr;
  }
  if (out) *out = {Tree::Kind::Float, std::bit_cast<uint64_t>(value)};
  return p;
}

bool Reader::read_number(Number& out) {
  if (p_ >= end_ || !(*p_ == '-' || is_digit(*p_))) return fail(p_, "expected a value");
  const char* after = number(p_, &out);
  if (!after) return false;
  p_ = after;
  return true;
}

bool Reader::literal(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0) {
    p_ += word.size();
    return true;
  }
  return fail(p_, "expected a value");
}

bool Reader::skip_value() {
  // Iterative, with the cursor in a local: most of a large project is only
  // checked, so this loop is where the time goes.
  const char* p = p_;
  const char* const end = end_;
  uint64_t objects[MAX_DEPTH / 64 + 1];  // one bit per open container: set for an object
  int depth = 0;
  char* none = nullptr;
  auto is_object = [&] { return objects[(depth - 1) / 64] >> ((depth - 1) % 64) & 1; };
  auto open = [&](bool object) {
    if (depth_ + ++depth >= MAX_DEPTH) return false;
    uint64_t bit = uint64_t{1} << ((depth - 1) % 64);
    uint64_t& word = objects[(depth - 1) / 64];
    word = object ? word | bit : word & ~bit;
    return true;
  };

value:
  p = skip_ws(p, end);
  if (p >= end) return fail(p, "expected a value");
  if (*p == '"') {  // most values are strings
    if (!(p = string_body<false>(p + 1, none, LoneSurrogates::Keep))) return false;
    goto after_value;
  }
  switch (*p) {
    case '{':
    case '[': {
      bool object = *p == '{';
      if (!open(object)) return fail(p, "arrays and objects nested too deep");
      p = skip_ws(p + 1, end);
      if (p < end && *p == (object ? '}' : ']')) {
        p++;
        depth--;
        goto after_value;
      }
      if (object) goto key;
      goto value;
    }
    case 't':
    case 'f':
    case 'n': {
      std::string_view word = *p == 't' ? "true" : *p == 'f' ? "false" : "null";
      if (static_cast<size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
        return fail(p, "expected a value");
      p += word.size();
      goto after_value;
    }
    default:
      if (!(*p == '-' || is_digit(*p))) return fail(p, "expected a value");
      if (!(p = number(p, nullptr))) return false;
      goto after_value;
  }

key:
  if (p >= end || *p != '"') return fail(p, "expected a key");
  if (!(p = string_body<false>(p + 1, none, LoneSurrogates::Keep))) return false;
  p = skip_ws(p, end);
  if (p >= end || *p != ':') return fail(p, "expected ':'");
  p++;
  goto value;

after_value:
  if (depth == 0) {
    p_ = p;
    return true;
  }
  p = skip_ws(p, end);
  if (p < end && *p == ',') {
    p++;
    if (!is_object()) goto value;
    p = skip_ws(p, end);
    goto key;
  }
  if (p < end && *p == (is_object() ? '}' : ']')) {
    p++;
    depth--;
    goto after_value;
  }
  return fail(p, is_object() ? "expected ',' or '}'" : "expected ',' or ']'");
}

bool Reader::read_value(json& out, LoneSurrogates lone, KeyFilter keep) {
  switch (next()) {
    case '"': {
      std::string text;
      if (!read_string(text, lone)) return false;
      out = std::move(text);
      return true;
    }
    case '{': {
      if (!enter()) return false;
      out = json::object();
      if (!take('}')) {
        std::string key;
        do {
          if (next() != '"') return fail(p_, "expected a key");
          if (!read_string(key, lone)) return false;
          if (!take(':')) return fail(p_, "expected ':'");
          if (keep && !keep(key)) {
            if (!skip_value()) return false;
            continue;
          }
          json value;
          if (!read_value(value, lone, keep)) return false;
          out[key] = std::move(value);  // a repeated key: the last one counts
        } while (take(','));
        if (!take('}')) return fail(p_, "expected ',' or '}'");
      }
      depth_--;
      return true;
    }
    case '[': {
      if (!enter()) return false;
      out = json::array();
      if (!take(']')) {
        do {
          json value;
          if (!read_value(value, lone, keep)) return false;
          out.push_back(std::move(value));
        } while (take(','));
        if (!take(']')) return fail(p_, "expected ',' or ']'");
      }
      depth_--;
      return true;
    }
    case 't': return literal("true") && (out = true, true);
    case 'f': return literal("false") && (out = false, true);
    case 'n': return literal("null") && (out = nullptr, true);
    default: {
      Number n;
      if (!read_number(n)) return false;
      if (n.kind == Tree::Kind::Signed) out = std::bit_cast<int64_t>(n.bits);
      else if (n.kind == Tree::Kind::Unsigned) out = n.bits;
      else out = std::bit_cast<double>(n.bits);
      return true;
    }
  }
}

bool Reader::tree_value(Tree& tree, KeyFilter keep) {
  using Kind = Tree::Kind;
  auto& nodes = tree.nodes_;
  auto& strings = tree.strings_;
  switch (next()) {
    case '"': {
      size_t offset = strings.size();
      if (!append_string(strings, LoneSurrogates::Keep)) return false;
      nodes.push_back({Kind::String, static_cast<uint32_t>(strings.size() - offset), offset});
      return true;
    }
    case '{':
    case '[': {
      bool object = *p_ == '{';
      if (!enter()) return false;
      size_t at = nodes.size();
      nodes.push_back({object ? Kind::Object : Kind::Array, 0, 0});
      if (!take(object ? '}' : ']')) {
        do {
          if (object) {
            if (next() != '"') return fail(p_, "expected a key");
            size_t offset = strings.size();
            if (!append_string(strings, LoneSurrogates::Keep)) return false;
            if (!take(':')) return fail(p_, "expected ':'");
            if (keep && !keep(std::string_view(strings).substr(offset))) {
              strings.resize(offset);
              if (!skip_value()) return false;
              continue;
            }
            nodes.push_back({Kind::Key, static_cast<uint32_t>(strings.size() - offset), offset});
          }
          if (!tree_value(tree, keep)) return false;
        } while (take(','));
        if (!take(object ? '}' : ']')) return fail(p_, object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
      nodes[at].size = static_cast<uint32_t>(nodes.size());
      depth_--;
      return true;
    }
    case 't': return literal("true") && (nodes.push_back({Kind::BoolTrue, 0, 0}), true);
    case 'f': return literal("false") && (nodes.push_back({Kind::BoolFalse, 0, 0}), true);
    case 'n': return literal("null") && (nodes.push_back({Kind::Null, 0, 0}), true);
    default: {
      Number n;
      if (!read_number(n)) return false;
      nodes.push_back({n.kind, 0, n.bits});
      return true;
    }
  }
}

bool Reader::read_tree(Tree& out, KeyFilter keep) { return tree_value(out, keep) && finish(); }

std::optional<json> parse(std::string_view text, LoneSurrogates lone, KeyFilter keep, Problem* problem) {
  Reader reader(text);
  json value;
  if (reader.read_value(value, lone, keep) && reader.finish()) return value;
  if (problem) *problem = reader.problem();
  return std::nullopt;
}

std::optional<Tree> parse_tree(std::string_view text, KeyFilter keep) {
  Reader reader(text);
  Tree tree;
  if (!reader.read_tree(tree, keep)) return std::nullopt;
  return tree;
}

bool valid(std::string_view text) {
  Reader reader(text);
  return reader.skip_value() && reader.finish();
}

}  // namespace json_text
