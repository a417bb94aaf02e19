#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "picture_limits.h"

// Decoding and drawing one picture, inside the drawing program.
namespace picture {

struct Size {
  double width = 0;
  double height = 0;
};

// The size engines give a picture that states none.
inline constexpr Size DEFAULT_SIZE = {300, 150};

// The CSS size a picture of its own size `own` takes in `box`: shrunk to fit,
// never enlarged.
Size shown_size(Size own, Size box);

// The pixel size of the bitmap of a shown size at `scale`, at least 1 per side
// and within the caps of `limits`.
struct Pixels {
  int width = 1;
  int height = 1;
};
Pixels bitmap_size(Size shown, double scale, const picture_limits::Limits& limits);

// {"width":W,"height":H} (the picture's own size), a line feed and the PNG of
// the picture drawn at its bitmap size; nothing when the bytes are not a
// picture that can be drawn.
std::optional<std::string> draw(std::string_view bytes, Size box, double scale, const picture_limits::Limits& limits);

}  // namespace picture
