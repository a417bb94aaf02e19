#pragma once
#include <cstddef>
#include <string_view>

#include "picture_limits.h"

// What the drawing program writes: the line {"width":W,"height":H} (the
// picture's own size in CSS pixels), a line feed and a PNG within the caps.
namespace picture_output {

// The most the drawing program may write: a header line and an uncompressed
// PNG of the largest bitmap.
size_t limit(const picture_limits::Limits& limits);

bool well_formed(std::string_view out, const picture_limits::Limits& limits);

}  // namespace picture_output
