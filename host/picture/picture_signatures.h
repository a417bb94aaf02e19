#pragma once
#include <optional>
#include <string>
#include <string_view>

// Which bitmap format bytes open with, by the signature table the page shares
// (config/picture_signatures.json, compiled in).
namespace picture {

// The format's name in the table ("png", "gif", "jpeg", "webp", "bmp", "ico",
// "avif"); nothing for bytes of no format there, which are read as SVG.
std::optional<std::string> bitmap_format(std::string_view bytes);

}  // namespace picture
