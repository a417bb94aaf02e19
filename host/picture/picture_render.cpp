/*
 * Turns the bytes of one picture into a size header and a PNG. The leading bytes choose the path:
 * a known bitmap signature goes to a gdk-pixbuf loader, anything else to librsvg. Both paths find
 * the picture's own size, shrink it to the box, turn that into capped pixels and paint a cairo
 * surface, which `encode` writes out. For bitmaps this sizing happens in a callback in the middle
 * of decoding. The header carries the own size, while the PNG has the drawn one. Failures come
 * back as an empty optional, and no state is kept between calls.
 */
#include "picture_render.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>

namespace picture {
namespace {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Context = std::unique_ptr<cairo_t, ContextFree>;
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// The gdk-pixbuf loader for a bitmap signature; nothing for anything else,
// which is read as SVG. Only these loaders run, whatever else is installed.
const char* bitmap_type(std::string_view b) {
  // The length is tested first, so input shorter than a signature simply does not match.
  auto at = [&](size_t offset, std::string_view s) { return b.size() >= offset + s.size() && b.substr(offset, s.size()) == s; };
  if (at(0, "\x89PNG\r\n\x1a\n")) return "png";
  if (at(0, "\xff\xd8\xff")) return "jpeg";
  if (at(0, "GIF87a") || at(0, "GIF89a")) return "gif";
  // RIFF is a container that other formats share, so the form name at offset 8 must match too.
  if (at(0, "RIFF") && at(8, "WEBP")) return "webp";
  if (at(0, "BM")) return "bmp";
  if (at(4, "ftypavif") || at(4, "ftypavis")) return "avif";
  // The length is given because the signature begins with a zero byte, where a plain literal would
  // end.
  if (at(0, std::string_view("\0\0\1\0", 4))) return "ico";
  return nullptr;
}

// NaN, infinity, zero and negative sides all fail, so sizes that pass can be divided by.
bool usable(double side) { return std::isfinite(side) && side > 0; }

// The largest size of the viewBox's shape that fits in the box.
Size contain(double ratio, Size box) {
  // With a ratio of 2, a 400 by 300 box (1.33) is filled in width and gives 400 by 200; with a
  // ratio of 1 its height binds and gives 300 by 300.
  if (box.width / box.height > ratio) return {box.height * ratio, box.height};
  return {box.width, box.width / ratio};
}

Surface new_surface(Pixels pixels) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height));
  // cairo reports a failed creation through the status of the surface it returns, not through a
  // null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

// {"width":W,"height":H}, a line feed and the surface as a PNG.
std::optional<std::string> encode(Size own, cairo_surface_t* surface) {
  std::string out = "{\"width\":";
  char number[32];
  // `to_chars` ignores the locale, so the decimal sign stays a point as JSON needs.
  out.append(number, std::to_chars(number, number + sizeof number, own.width).ptr);
  out += ",\"height\":";
  out.append(number, std::to_chars(number, number + sizeof number, own.height).ptr);
  out += "}\n";
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_surface_write_to_png_stream(surface, append, &out) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return out;
}

// A length in CSS pixels at 96 dpi; 0 for one relative to what is unknown here (percentages, font sizes).
double absolute_pixels(const RsvgLength& length) {
  // For example 72pt gives 96. The 0 for relative units fails `usable`, which sends `draw_svg` on
  // to its next choice.
  switch (length.unit) {
    case RSVG_UNIT_PX: return length.length;
    case RSVG_UNIT_IN: return length.length * 96;
    case RSVG_UNIT_CM: return length.length * 96 / 2.54;
    case RSVG_UNIT_MM: return length.length * 96 / 25.4;
    case RSVG_UNIT_PT: return length.length * 96 / 72;
    case RSVG_UNIT_PC: return length.length * 96 / 6;
    default: return 0;
  }
}

std::optional<std::string> draw_svg(std::string_view bytes, Size box, double scale,
                                    const picture_limits::Limits& limits) {
  // No base file: references outside the bytes are not loaded.
  g_autoptr(GError) error = nullptr;
  std::unique_ptr<RsvgHandle, Unref> owned(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error));
  RsvgHandle* handle = owned.get();
  if (!handle) return std::nullopt;
  // Makes librsvg resolve physical units at the same 96 dpi as `absolute_pixels`.
  rsvg_handle_set_dpi(handle, 96);

  Size own = DEFAULT_SIZE;
  double width = 0, height = 0;
  gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
  RsvgLength width_length{}, height_length{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width_length, &has_height, &height_length, &has_viewbox,
                                       &viewbox);
  // The quotient is tested as well: two finite sides can still divide to infinity or to 0.
  bool has_ratio = has_viewbox && usable(viewbox.width) && usable(viewbox.height) && usable(viewbox.width / viewbox.height);
  double ratio = has_ratio ? viewbox.width / viewbox.height : 0;
  auto side = [](gboolean given, const RsvgLength& length) { return given ? absolute_pixels(length) : 0.0; };
  // The first usable answer wins: both sides, then width, then height, then the ratio alone fitted
  // to the box; otherwise DEFAULT_SIZE stays. A width of 200 with a view box of 100 by 50 gives
  // 200 by 100.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && usable(width) && usable(height))
    own = {width, height};
  // One side given: the other follows the view box's ratio, as the engines lay it out.
  else if (double given = side(has_width, width_length); has_ratio && usable(given) && usable(given / ratio))
    own = {given, given / ratio};
  else if (double given = side(has_height, height_length); has_ratio && usable(given) && usable(given * ratio))
    own = {given * ratio, given};
  else if (has_ratio)
    own = contain(ratio, box);

  Pixels pixels = bitmap_size(shown_size(own, box), scale, limits);
  Surface surface = new_surface(pixels);
  if (!surface) return std::nullopt;
  Context cr(cairo_create(surface.get()));
  RsvgRectangle viewport = {0, 0, static_cast<double>(pixels.width), static_cast<double>(pixels.height)};
  if (!rsvg_handle_render_document(handle, cr.get(), &viewport, &error)) return std::nullopt;
  cr.reset();
  return encode(own, surface.get());
}

// A decoded bitmap as a cairo surface (premultiplied native-endian ARGB).
Surface surface_of(GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      (channels != 3 && channels != 4))
    return nullptr;
  Surface surface = new_surface({width, height});
  if (!surface) return nullptr;
  // Direct access to a surface's pixels must sit between this flush and the mark_dirty below, or
  // cairo may work from stale contents.
  cairo_surface_flush(surface.get());
  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  size_t source_stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  unsigned char* target = cairo_image_surface_get_data(surface.get());
  size_t target_stride = static_cast<size_t>(cairo_image_surface_get_stride(surface.get()));
  for (int y = 0; y < height; y++) {
    // Rows are found by stride, since either side may pad them; the `size_t` strides keep the
    // product out of int arithmetic.
    const guint8* in = source + y * source_stride;
    auto* out = reinterpret_cast<uint32_t*>(target + y * target_stride);
    for (int x = 0; x < width; x++, in += channels) {
      uint32_t a = channels == 4 ? in[3] : 255;
      // Adding 127 rounds to the nearest value: 200 at alpha 200 is 40127 / 255 = 157, where plain
      // division would give 156.
      auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[x] = a << 24 | premultiplied(in[0]) << 16 | premultiplied(in[1]) << 8 | premultiplied(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Shared by `draw_bitmap` and its size callback: the first three fields go in, `own` and `pixels`
// come out. It lives on the caller's stack, so it must outlast the loader's writing and closing.
struct BitmapSizing {
  Size box;
  double scale;
  const picture_limits::Limits* limits;
  Size own;
  Pixels pixels;
};

// Learns the bitmap's own size before its pixels are decoded, and asks the
// loader for the drawn size: a JPEG is then decoded small, the rest scaled once.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* sizing = static_cast<BitmapSizing*>(data);
  sizing->own = {static_cast<double>(width), static_cast<double>(height)};
  if (width <= 0 || height <= 0) return;
  sizing->pixels = bitmap_size(shown_size(sizing->own, sizing->box), sizing->scale, *sizing->limits);
  // Only a shrink on both sides is left to the loader. A 300 by 200 picture drawn at scale 2 is
  // decoded as it is, and `draw_bitmap` enlarges it to 600 by 400.
  if (sizing->pixels.width < width && sizing->pixels.height < height)
    gdk_pixbuf_loader_set_size(loader, sizing->pixels.width, sizing->pixels.height);
}

std::optional<std::string> draw_bitmap(const char* type, std::string_view bytes, Size box, double scale,
                                       const picture_limits::Limits& limits) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (!loader) return std::nullopt;
  BitmapSizing sizing{box, scale, &limits, {}, {}};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &sizing);
  // A GError may be filled only once, so the close below gets none when this write has failed.
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  // Closed whatever the write answered, as the loader requires.
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (!written || !closed) return std::nullopt;
  // An animation's first frame: the picture is shown still.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // `own` is still zero if the size callback never ran, and is refused here together with sizes
  // that are not positive.
  if (!pixbuf || !usable(sizing.own.width) || !usable(sizing.own.height)) return std::nullopt;

  Surface decoded = surface_of(pixbuf);
  // The pixbuf belongs to the loader and goes with it, so `pixbuf` must not be used from here on.
  // Its memory is released before the next surface is made.
  g_clear_object(&loader);
  if (!decoded) return std::nullopt;
  Pixels pixels = sizing.pixels;
  Surface surface = new_surface(pixels);
  if (!surface) return std::nullopt;
  Context cr(cairo_create(surface.get()));
  // Set before the source, because cairo ties a pattern to the transformation in force when it is
  // set. Both factors are 1 when the loader already delivered the drawn size.
  cairo_scale(cr.get(), static_cast<double>(pixels.width) / cairo_image_surface_get_width(decoded.get()),
              static_cast<double>(pixels.height) / cairo_image_surface_get_height(decoded.get()));
  cairo_set_source_surface(cr.get(), decoded.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  // Samples beyond the border repeat the edge pixels; otherwise scaling would blend the edges with
  // transparency.
  cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
  cairo_paint(cr.get());
  // A cairo context keeps its first error, so one check covers all the calls above.
  bool painted = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
  // The context's source holds a reference to `decoded`, so it must go first for the reset below
  // to free those pixels before encoding.
  cr.reset();
  decoded.reset();
  if (!painted) return std::nullopt;
  return encode(sizing.own, surface.get());
}

}  // namespace

Size shown_size(Size own, Size box) {
  // Both sides of `own` must be above zero. One factor for both keeps the shape: 1000 by 500 in a
  // 400 by 400 box shrinks by 0.4 to 400 by 200.
  double shrink = std::min({1.0, box.width / own.width, box.height / own.height});
  return {own.width * shrink, own.height * shrink};
}

Pixels bitmap_size(Size shown, double scale, const picture_limits::Limits& limits) {
  double width = std::max(1.0, std::round(shown.width * scale));
  double height = std::max(1.0, std::round(shown.height * scale));
  double side = limits.max_side;
  // The area's excess is a square root because both sides are divided by it. For 4000 by 1000 with
  // a side cap of 2000 and 250000 pixels, the side asks for 2 and the area for 4, giving 1000 by
  // 250.
  double over = std::max({width / side, height / side, std::sqrt(width * height / static_cast<double>(limits.max_pixels))});
  if (over > 1) {
    width = std::max(1.0, std::min(side, std::floor(width / over)));
    height = std::max(1.0, std::min(side, std::floor(height / over)));
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

std::optional<std::string> draw(std::string_view bytes, Size box, double scale, const picture_limits::Limits& limits) {
  // The signature decides for good: a bitmap that fails to decode is not tried again as SVG.
  if (const char* type = bitmap_type(bytes)) return draw_bitmap(type, bytes, box, scale, limits);
  return draw_svg(bytes, box, scale, limits);
}

}  // namespace picture
