/*
 * Tells a bitmap's format from its opening bytes, by a JSON table compiled in as text. The first
 * call parses the table and later calls share the result. Formats are tried in table order and the
 * first match wins, by one whole signature or by a brand in the file's leading box.
 */
#include "picture_signatures.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

// Parsed through a bare pointer, so the text must end in a NUL.
extern "C" const char kelvaris_picture_signatures_text[];

namespace picture {
namespace {

struct Part {
  size_t at = 0;
  std::string bytes;
};

struct Format {
  std::string name;
  std::vector<std::vector<Part>> signatures;  // any one, all of its parts
  std::vector<std::string> brands;            // of a leading 'ftyp' box
};

std::string from_hex(const std::string& hex) {
  std::string bytes;
  // Two digits make a byte: "8950" gives 0x89, 0x50. An odd last digit is dropped, and stoi throws
  // on a pair that does not start with a hex digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The table is part of the build, so a malformed one fails every test at once.
const std::vector<Format>& formats() {
  static const std::vector<Format> parsed = [] {
    std::vector<Format> out;
    auto table = nlohmann::json::parse(kelvaris_picture_signatures_text);
    for (const auto& entry : table.at("formats")) {
      Format format{entry.at("format").get<std::string>(), {}, {}};
      // Either list may be missing from an entry and is then empty; a missing "format" throws.
      for (const auto& signature : entry.value("signatures", nlohmann::json::array())) {
        std::vector<Part> parts;
        for (const auto& part : signature) parts.push_back({part.at("at").get<size_t>(), from_hex(part.at("hex"))});
        format.signatures.push_back(std::move(parts));
      }
      format.brands = entry.value("brands", std::vector<std::string>{});
      out.push_back(std::move(format));
    }
    return out;
  }();
  return parsed;
}

bool holds(std::string_view bytes, const Part& part) {
  // The length is checked first, as substr throws when it starts past the end.
  return bytes.size() >= part.at + part.bytes.size() && bytes.substr(part.at, part.bytes.size()) == part.bytes;
}

// The major and compatible brands of a whole leading 'ftyp' box.
std::vector<std::string_view> file_brands(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.substr(4, 4) != "ftyp") return {};
  // Through unsigned char, so bytes from 0x80 up are not sign-extended into the size.
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  uint32_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  if (size < 16 || size > bytes.size()) return {};
  std::vector<std::string_view> brands;
  // The four bytes at 12, the minor version, are skipped: a box of 24 gives the brands at 8, 16
  // and 20. The views point into the caller's bytes.
  for (size_t at = 8; at + 4 <= size; at += at == 8 ? 8 : 4) brands.push_back(bytes.substr(at, 4));
  return brands;
}

}  // namespace

std::optional<std::string> bitmap_format(std::string_view bytes) {
  auto brands = file_brands(bytes);
  for (const Format& format : formats()) {
    for (const auto& signature : format.signatures) {
      bool all = true;
      for (const Part& part : signature) all = all && holds(bytes, part);
      if (all) return format.name;
    }
    for (const auto& brand : format.brands)
      for (auto found : brands)
        if (found == brand) return format.name;
  }
  return std::nullopt;
}

}  // namespace picture
