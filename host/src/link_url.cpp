/*
 * Takes link text apart by hand and rebuilds it from the checked pieces. Each public function
 * trims its input with preprocess and then works on views into that trimmed copy, so the copy must
 * stay alive until the result is built. A caller asks scheme first and picks the next step from
 * its answer, since normalise_opaque and file_path do not check which scheme they were given.
 * Path, query and fragment are split before anything is encoded or decoded, so an escaped
 * delimiter cannot move a boundary.
 */
#include "link_url.h"

#include <vector>

#include "utf8.h"

namespace link_url {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// ASCII only, whatever the locale: bytes of a multi-byte UTF-8 character pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && lowered(a) == lowered(b); }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Leading and trailing controls and blanks go, tabs and line breaks anywhere.
std::string preprocess(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20) t.remove_suffix(1);
  std::string out;
  for (char c : t)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // An escape needs two hex digits, so "%4" at the end and "%zz" stay as written. "%41" gives 4
    // * 16 + 1 = 65, the letter A. The output is not decoded again: "%2541" becomes "%41".
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

enum class Set { Control, Fragment, Query, SpecialQuery, Path };

// Controls and non-ASCII bytes are escaped in every set, so a UTF-8 character is escaped byte by
// byte. '%' is in no set, which keeps escapes already in the link from being escaped twice.
bool escaped_in(unsigned char c, Set set) {
  if (c < 0x20 || c > 0x7E) return true;
  bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  switch (set) {
    case Set::Control: return false;
    case Set::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Set::Query: return query;
    case Set::SpecialQuery: return query || c == '\'';
    case Set::Path: return query || c == '?' || c == '`' || c == '{' || c == '}';
  }
  return true;
}

std::string percent_encode(std::string_view s, Set set) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable must be unsigned: byte 0xE9 then gives the indexes 14 and 9, so "%E9", where
  // a negative char would index outside HEX.
  for (unsigned char c : s) {
    if (escaped_in(c, set)) {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Browsers treat an escaped dot in these segments as a plain one, so "%2E" has to count here too.
bool single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The segments of a hierarchical path ('/' separated, backslashes already
// turned into slashes), with "." and ".." resolved the way browsers do.
std::vector<std::string> path_segments(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // The result holds at least one segment, even for an empty path. "/a/b/../c" gives "a", "c"; a
  // ".." with nothing left to remove is ignored, so the path cannot climb above its root.
  std::vector<std::string> out;
  for (;;) {
    size_t slash = path.find('/');
    bool last = slash == std::string_view::npos;
    std::string_view seg = path.substr(0, slash);
    if (double_dot(seg)) {
      if (!out.empty()) out.pop_back();
      // A dot segment at the end leaves an empty segment, which keeps the closing slash: "/a/b/.."
      // becomes "/a/".
      if (last) out.emplace_back();
    } else if (single_dot(seg)) {
      if (last) out.emplace_back();
    } else {
      out.emplace_back(seg);
    }
    if (last) return out;
    path.remove_prefix(slash + 1);
  }
}

std::string slashes_normalised(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool forbidden_in_domain(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  static const std::string_view FORBIDDEN = " #%/:<>?@[\\]^|";
  return FORBIDDEN.find(static_cast<char>(c)) != std::string_view::npos;
}

// A host as written in an authority, lower-cased and checked; nothing when invalid.
std::optional<std::string> parse_host(std::string_view raw) {
  if (!raw.empty() && raw.front() == '[') {
    // The shortest form that passes has one character between the brackets. The brackets stay in
    // the returned host, as the rebuilt URL needs them.
    if (raw.size() < 3 || raw.back() != ']') return std::nullopt;
    for (char c : raw.substr(1, raw.size() - 2))
      if (hex_value(c) < 0 && c != ':' && c != '.') return std::nullopt;
    return lowered(raw);
  }
  // Decoding comes before the checks, so "a%2Fb" is judged as "a/b" and refused. A '%' that is
  // still there after decoding is refused as well.
  std::string host = lowered(percent_decode(raw));
  if (host.empty() || !utf8::valid(host)) return std::nullopt;
  for (unsigned char c : host)
    if (forbidden_in_domain(c)) return std::nullopt;
  return host;
}

// Splits "path?query#fragment"; query and fragment keep whether they were present.
struct Tail {
  // Views into the string given to split_tail, valid only as long as that string is.
  std::string_view path;
  std::optional<std::string_view> query, fragment;
};

Tail split_tail(std::string_view rest) {
  Tail t;
  // The fragment is cut off first because it may hold a '?': "a#b?c" has the fragment "b?c" and no
  // query.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    t.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    t.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  t.path = rest;
  return t;
}

// Without a colon, npos + 1 wraps to 0 and the whole text comes back.
std::string_view after_scheme(std::string_view s) { return s.substr(s.find(':') + 1); }

}  // namespace

std::optional<std::string> scheme(std::string_view text) {
  std::string s = preprocess(text);
  if (s.empty() || !is_alpha(s[0])) return std::nullopt;
  // Whatever cannot stand in a scheme ends the search before a later colon counts: "img/a:b" stops
  // at the slash and is a plain path.
  for (size_t i = 1; i < s.size(); i++) {
    char c = s[i];
    if (c == ':') return lowered(s.substr(0, i));
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

std::optional<WebLink> parse_web(std::string_view text) {
  auto sch = scheme(text);
  // An empty optional differs from both strings, so text without a scheme leaves here too and *sch
  // can be read below.
  if (sch != "http" && sch != "https") return std::nullopt;
  std::string s = preprocess(text);
  std::string_view rest = after_scheme(s);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);

  size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

  WebLink link;
  // The last '@' is the divider, so an earlier one counts as user info. "@host" and ":@host" carry
  // no credentials; the user info is left out of the text in either case.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    link.has_credentials = !userinfo.empty() && userinfo != ":";
    authority.remove_prefix(at + 1);
  }
  // Colons inside brackets belong to the address. In "[::1]:8080" the search starts at the ']' and
  // finds the colon after it. With no ']' nothing is found, and parse_host refuses the whole.
  size_t colon = authority.starts_with('[') ? authority.find(':', authority.find(']')) : authority.find(':');
  auto host = parse_host(authority.substr(0, colon));
  if (!host) return std::nullopt;

  std::string port;
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    // "host:" with nothing after the colon is accepted and the colon dropped.
    if (digits.size() > 0) {
      unsigned long value = 0;
      for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Tested after each digit, so value cannot overflow however long the digits run. Leading
        // zeros vanish: "08080" is written back as ":8080".
        if (value > 65535) return std::nullopt;
      }
      bool default_port = (*sch == "http" && value == 80) || (*sch == "https" && value == 443);
      if (!default_port) port = ":" + std::to_string(value);
    }
  }

  Tail tail = split_tail(rest);
  std::string path;
  for (const std::string& seg : path_segments(slashes_normalised(tail.path)))
    path += "/" + percent_encode(seg, Set::Path);
  link.text = *sch + "://" + *host + port + path;
  if (tail.query) link.text += "?" + percent_encode(*tail.query, Set::SpecialQuery);
  if (tail.fragment) link.text += "#" + percent_encode(*tail.fragment, Set::Fragment);
  return link;
}

std::string normalise_opaque(std::string_view text) {
  std::string s = preprocess(text);
  Tail tail = split_tail(after_scheme(s));
  // The Control set leaves blanks and punctuation of the path alone; in the query and fragment a
  // blank becomes "%20".
  std::string out = scheme(s).value_or("") + ":" + percent_encode(tail.path, Set::Control);
  if (tail.query) out += "?" + percent_encode(*tail.query, Set::Query);
  if (tail.fragment) out += "#" + percent_encode(*tail.fragment, Set::Fragment);
  return out;
}

std::optional<std::string> file_path(std::string_view text) {
  std::string s = preprocess(text);
  std::string path_part = slashes_normalised(split_tail(after_scheme(s)).path);
  std::string_view path = path_part;
  if (path.starts_with("//")) {
    path.remove_prefix(2);
    size_t slash = path.find('/');
    std::string host = lowered(percent_decode(path.substr(0, slash)));
    if (!host.empty() && host != "localhost") return std::nullopt;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  std::string out;
  // A slash goes before each segment, so the result is absolute even for "file:tmp/a".
  // media::local_path relies on this to keep file URLs apart from relative paths.
  for (const std::string& seg : path_segments(path)) out += "/" + percent_decode(seg);
  // "%00" decodes to a NUL, at which a C string would end and name a different file.
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace link_url
