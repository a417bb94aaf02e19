/*
 * Checks the drawing program's output before it is accepted, reading only the header line and the
 * PNG's first 24 bytes, so the pixel data itself stays unchecked.
 */
#include "picture_output.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "json_text.h"

namespace picture_output {
namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

// The caller makes sure four bytes exist at `at`; going through unsigned char keeps bytes from
// 0x80 up from sign-extending.
uint32_t big_endian(std::string_view b, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

bool positive(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  double value = it->get<double>();
  return std::isfinite(value) && value > 0;
}

}  // namespace

size_t limit(const picture_limits::Limits& limits) {
  // An incompressible PNG is its pixels and, per row and per chunk, a few
  // bytes more: well under one part in 64.
  size_t pixels = 4 * limits.max_pixels;
  // For 1,000,000 pixels: 4,000,000 + 62,500 + 65,536 = 4,128,036 bytes.
  return pixels + pixels / 64 + 64 * 1024;
}

bool well_formed(std::string_view out, const picture_limits::Limits& limits) {
  size_t newline = out.substr(0, picture_limits::REPLY_HEADER_BYTES).find('\n');
  if (newline == std::string_view::npos) return false;
  auto header = json_text::parse(out.substr(0, newline), json_text::LoneSurrogates::Refuse);
  // Exactly two members, so with both keys found below nothing else can be there.
  if (!header || !header->is_object() || header->size() != 2) return false;
  for (const char* key : {"width", "height"})
    if (!positive(*header, key)) return false;

  std::string_view png = out.substr(newline + 1);
  // The size test comes before the fixed offsets are read: IHDR's name at 12, width at 16, height
  // at 20.
  if (!png.starts_with(PNG_SIGNATURE) || png.size() < 24 || png.substr(12, 4) != "IHDR") return false;
  uint64_t width = big_endian(png, 16), height = big_endian(png, 20);
  auto side = static_cast<uint64_t>(limits.max_side);
  // Two 32-bit sides cannot overflow the 64-bit product.
  return width >= 1 && height >= 1 && width <= side && height <= side && width * height <= limits.max_pixels;
}

}  // namespace picture_output
