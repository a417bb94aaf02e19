#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {
bool valid(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string make_valid(std::string_view bytes);
// The first C0 or C1 control character (U+0000-U+001F, U+007F-U+009F) of a
// UTF-8 text, as its code point.
std::optional<uint32_t> first_control(std::string_view text);
// Decoding as a browser decodes a response: one leading byte-order mark
// dropped, each maximal invalid subsequence becomes one U+FFFD, and NUL stays
// a character.
std::string decode_lossy(std::string_view bytes);
}  // namespace utf8
