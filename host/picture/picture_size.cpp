/*
 * Works out a picture's laid-out size and its bitmap's pixels, and puts that size before the PNG
 * in the answer.
 */
#include "picture_size.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace picture {

Size shown_size(Size own, Size box) {
  // One factor for both sides keeps the proportions: 400x200 in a 100x100 box shrinks by 0.25 to
  // 100x50.
  double shrink = std::min({1.0, box.width / own.width, box.height / own.height});
  return {own.width * shrink, own.height * shrink};
}

Pixels bitmap_size(Size shown, double scale, const picture_limits::Limits& limits) {
  double width = std::max(1.0, std::round(shown.width * scale));
  double height = std::max(1.0, std::round(shown.height * scale));
  double side = limits.max_side;
  // Dividing both sides by this divides the area by its square, hence the root for the pixel cap.
  double over = std::max({width / side, height / side, std::sqrt(width * height / static_cast<double>(limits.max_pixels))});
  if (over > 1) {
    width = std::max(1.0, std::min(side, std::floor(width / over)));
    height = std::max(1.0, std::min(side, std::floor(height / over)));
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

std::string answer(Size own, std::string_view png) {
  std::string out = "{\"width\":";
  // Room enough for any double in to_chars' shortest form, which ignores the locale.
  char number[32];
  out.append(number, std::to_chars(number, number + sizeof number, own.width).ptr);
  out += ",\"height\":";
  out.append(number, std::to_chars(number, number + sizeof number, own.height).ptr);
  out += "}\n";
  out += png;
  return out;
}

}  // namespace picture
