#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "picture_size.h"

// Drawing a bitmap downscaled while it is decoded, in bounded memory.
namespace picture {

// Sets up the decoders, before any bytes are read: one thread, no cache, and
// no loader but those of the formats the signature table names.
bool start_bitmaps(const char* program);

// The answer for a bitmap of `format` (a name from the signature table): its
// own pixel size as its CSS size, and a PNG of it as shown in `box` at
// `scale`; nothing when it cannot be decoded.
std::optional<std::string> draw_bitmap(const std::string& format, std::string_view bytes, Size box, double scale,
                                       const picture_limits::Limits& limits);

}  // namespace picture
