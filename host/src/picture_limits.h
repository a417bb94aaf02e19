#pragma once
#include <cstddef>

// The limits of drawing a picture outside the editor, shared by the editor
// and the drawing program; the build takes the values from the shared table.
namespace picture_limits {

struct Limits {
  int time_ms = KELVARIS_DRAW_TIME_MS;                    // wall clock per picture
  size_t memory_bytes = KELVARIS_DRAW_MEMORY_BYTES;       // of the drawing process
  int max_side = KELVARIS_DRAW_MAX_SIDE;                  // of the bitmap drawn
  size_t max_pixels = KELVARIS_DRAW_MAX_PIXELS;           // of the bitmap drawn
  size_t web_bytes = KELVARIS_WEB_PICTURE_BYTES;          // of a picture fetched from the web
  int web_time_ms = KELVARIS_WEB_PICTURE_TIME_MS;         // wall clock of that fetch
};

// What a request may ask for: a box side in CSS pixels, pixels per CSS pixel.
inline constexpr double MAX_BOX_SIDE = 100000;
inline constexpr double MAX_SCALE = 64;
// The most picture bytes the drawing program reads.
inline constexpr size_t MAX_INPUT_BYTES = size_t{64} << 20;

}  // namespace picture_limits
