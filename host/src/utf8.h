#pragma once
#include <string>
#include <string_view>

namespace utf8 {
bool valid(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string make_valid(std::string_view bytes);
// Decoding as a browser does: each maximal invalid subsequence becomes one
// U+FFFD, and NUL stays a character.
std::string decode_lossy(std::string_view bytes);
}  // namespace utf8
