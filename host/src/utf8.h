#pragma once
#include <string>
#include <string_view>

namespace utf8 {
bool valid(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string make_valid(std::string_view bytes);
}  // namespace utf8
