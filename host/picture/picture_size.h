#pragma once
#include <optional>
#include <string>

#include "picture_limits.h"

// Sizes of a drawing and the program's answer.
namespace picture {

struct Size {
  double width = 0;
  double height = 0;
};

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

// The answer: {"width":W,"height":H} (the size the page lays the PNG out at,
// in CSS pixels), a line feed and the PNG.
std::string answer(Size own, std::string_view png);

}  // namespace picture
