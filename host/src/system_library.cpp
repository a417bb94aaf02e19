#include "system_library.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

namespace system_library {
namespace {

// Kept sorted for binary search.
constexpr std::array<std::string_view, 10> SYSTEM_IDS = {
    "comment", "dot", "filter", "image", "math", "merge", "output", "parameters", "source", "table",
};
static_assert(std::is_sorted(SYSTEM_IDS.begin(), SYSTEM_IDS.end()));

// English and Chinese titles of the built-ins; comment and dot have no Chinese one.
constexpr std::array<std::string_view, 18> SYSTEM_TITLES = {
    "Data Source", "Parameters", "Filter Records", "Merge Data", "Numeric Operation", "Output",
    "Comment",     "Image",      "Table",          "Dot",        "数据源",            "参数配置",
    "筛选记录",    "合并数据",   "数值计算",       "结果输出",   "图片节点",          "表格节点",
};

constexpr std::string_view BUILTIN_FOLDER = "basic";

bool is_trimmed_space(gunichar c) {
  switch (c) {
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return (c >= 0x0009 && c <= 0x000D) || (c >= 0x2000 && c <= 0x200A);
  }
}

// Decodes UTF-8; a NUL byte is an ordinary character and a malformed byte
// becomes U+FFFD, so no input can make the walk stop early or loop.
std::vector<gunichar> decode(std::string_view text) {
  std::vector<gunichar> chars;
  chars.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == '\0') {
      chars.push_back(0);
      ++p;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      chars.push_back(0xFFFD);
      ++p;
      continue;
    }
    chars.push_back(c);
    p = g_utf8_next_char(p);
  }
  return chars;
}

void append_utf8(std::string& out, gunichar c) {
  char buffer[6];
  out.append(buffer, g_unichar_to_utf8(c, buffer));
}

// The Unicode lower-case mapping of one character, independent of the process
// locale (g_utf8_strdown turns a dotted capital I into a plain i under a
// Turkish locale and applies a final-sigma rule; neither happens here).
void append_lower(std::string& out, gunichar c) {
  if (c == 0x0130) {  // capital I with dot above: i followed by a combining dot above
    append_utf8(out, 'i');
    append_utf8(out, 0x0307);
  } else if (c >= 0x2160 && c <= 0x216F) {  // Roman numerals, which GLib leaves as they are
    append_utf8(out, c + 0x10);
  } else if (c >= 0x24B6 && c <= 0x24CF) {  // circled capital letters, likewise
    append_utf8(out, c + 0x1A);
  } else {
    append_utf8(out, g_unichar_tolower(c));
  }
}

std::string lower(const std::vector<gunichar>& chars, std::size_t from, std::size_t to) {
  std::string out;
  out.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) append_lower(out, chars[i]);
  return out;
}

const std::unordered_set<std::string>& name_keys() {
  // Built once; function-local statics are initialised under a one-time guard.
  static const std::unordered_set<std::string> NAME_KEYS = [] {
    std::unordered_set<std::string> keys;
    for (std::string_view title : SYSTEM_TITLES) keys.insert(name_key(title));
    return keys;
  }();
  return NAME_KEYS;
}

}  // namespace

bool is_system_id(std::string_view id) {
  return std::binary_search(SYSTEM_IDS.begin(), SYSTEM_IDS.end(), id);
}

bool is_system_name(std::string_view key) {
  return name_keys().count(std::string(key)) > 0;
}

bool is_reserved_library_folder(std::string_view path) {
  const std::string_view first = path.substr(0, path.find('/'));
  const std::vector<gunichar> chars = decode(first);
  return lower(chars, 0, chars.size()) == BUILTIN_FOLDER;
}

std::string name_key(std::string_view name) {
  const std::vector<gunichar> chars = decode(name);
  std::size_t from = 0;
  std::size_t to = chars.size();
  while (from < to && is_trimmed_space(chars[from])) ++from;
  while (to > from && is_trimmed_space(chars[to - 1])) --to;
  return lower(chars, from, to);
}

}  // namespace system_library
