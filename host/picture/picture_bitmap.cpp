#include "picture_bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <vips/vips.h>

#include <map>
#include <memory>

namespace picture {
namespace {

// The one libvips loader trusted with each format; formats without one here
// (BMP, icons and cursors) are read by gdk-pixbuf, which bounds them by the
// size their headers give.
const std::map<std::string, std::string>& vips_loaders() {
  static const std::map<std::string, std::string> loaders = {
      {"png", "VipsForeignLoadPngBuffer"},   {"jpeg", "VipsForeignLoadJpegBuffer"},
      {"gif", "VipsForeignLoadNsgifBuffer"}, {"webp", "VipsForeignLoadWebpBuffer"},
      {"avif", "VipsForeignLoadHeifBuffer"},
  };
  return loaders;
}

const std::map<std::string, std::string>& pixbuf_loaders() {
  static const std::map<std::string, std::string> loaders = {{"bmp", "bmp"}, {"ico", "ico"}};
  return loaders;
}

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

bool usable(int side) { return side > 0; }

// The image as 8-bit sRGB, with its alpha if any, encoded as a PNG.
std::optional<std::string> png_of(VipsImage* image) {
  VipsImage* converted = nullptr;
  if (vips_colourspace(image, &converted, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return std::nullopt;
  Image srgb(converted);
  if (srgb->BandFmt != VIPS_FORMAT_UCHAR) {
    if (vips_cast_uchar(srgb.get(), &converted, nullptr) != 0) return std::nullopt;
    srgb.reset(converted);
  }
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_pngsave_buffer(srgb.get(), &buffer, &length, "compression", 6, nullptr) != 0) return std::nullopt;
  std::string png(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return png;
}

bool shrunk_png(std::string_view bytes, Size own, Pixels pixels, VipsImage** out) {
  VipsImage* step = nullptr;
  if (vips_pngload_buffer(const_cast<char*>(bytes.data()), bytes.size(), &step, "access", VIPS_ACCESS_SEQUENTIAL,
                          nullptr) != 0)
    return false;
  Image image(step);
  int across = std::max(1, static_cast<int>(own.width / pixels.width));
  int down = std::max(1, static_cast<int>(own.height / pixels.height));
  if (across > 1 || down > 1) {
    if (vips_shrink(image.get(), &step, across, down, nullptr) != 0) return false;
    image.reset(step);
  }
  double x = static_cast<double>(pixels.width) / image->Xsize, y = static_cast<double>(pixels.height) / image->Ysize;
  if (vips_resize(image.get(), out, x, "vscale", y, nullptr) != 0) return false;
  return true;
}

std::optional<std::string> draw_with_vips(const std::string& loader, std::string_view bytes, Size box, double scale,
                                          const picture_limits::Limits& limits) {
  // The table names the format; the loader libvips would pick must be its own.
  const char* found = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  if (!found || loader != found) return std::nullopt;
  // The header alone: the pixels are read once, below, while shrinking.
  Image header(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!header || !usable(header->Xsize) || !usable(header->Ysize)) return std::nullopt;
  // An animation's first frame: the picture is shown still, at its page height.
  int width = header->Xsize, height = vips_image_get_page_height(header.get());
  // Engines turn a picture as its orientation tag says.
  if (vips_image_get_orientation_swap(header.get())) std::swap(width, height);
  header.reset();
  Size own = {static_cast<double>(width), static_cast<double>(height)};
  Pixels pixels = bitmap_size(shown_size(own, box), scale, limits);
  VipsImage* out = nullptr;
  if (loader == "VipsForeignLoadPngBuffer") {
    // PNG has no shrink-on-load: a box shrink by whole factors as the rows
    // stream in keeps a few rows in memory, where thumbnailing holds more.
    if (!shrunk_png(bytes, own, pixels, &out)) return std::nullopt;
  } else if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), &out, pixels.width, "height",
                                   pixels.height, "size", VIPS_SIZE_FORCE, nullptr) != 0) {
    return std::nullopt;
  }
  Image thumbnail(out);
  auto png = png_of(thumbnail.get());
  if (!png) return std::nullopt;
  return answer(own, *png);
}

// Learns the bitmap's own size before its pixels are decoded and asks the
// loader for the drawn size.
struct PixbufSizing {
  Size box;
  double scale;
  const picture_limits::Limits* limits;
  Size own;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* sizing = static_cast<PixbufSizing*>(data);
  if (!usable(width) || !usable(height)) return;
  sizing->own = {static_cast<double>(width), static_cast<double>(height)};
  Pixels pixels = bitmap_size(shown_size(sizing->own, sizing->box), sizing->scale, *sizing->limits);
  gdk_pixbuf_loader_set_size(loader, pixels.width, pixels.height);
}

std::optional<std::string> draw_with_pixbuf(const std::string& type, std::string_view bytes, Size box, double scale,
                                            const picture_limits::Limits& limits) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type(type.c_str(), &error);
  if (!loader) return std::nullopt;
  PixbufSizing sizing{box, scale, &limits, {}};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &sizing);
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  // Closed whatever the write answered, as the loader requires.
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!written || !closed || !pixbuf || sizing.own.width <= 0) return std::nullopt;
  // Into libvips for the same colour handling and PNG as every other bitmap.
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      (channels != 3 && channels != 4))
    return std::nullopt;
  // libvips reads packed rows, which gdk-pixbuf may pad: copied packed, the loader freed.
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  size_t row_bytes = static_cast<size_t>(width) * channels, stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
  std::string packed;
  for (int y = 0; y < height; y++) packed.append(reinterpret_cast<const char*>(rows + y * stride), row_bytes);
  g_clear_object(&loader);
  Image image(vips_image_new_from_memory(packed.data(), packed.size(), width, height, channels, VIPS_FORMAT_UCHAR));
  if (!image) return std::nullopt;
  image->Type = VIPS_INTERPRETATION_sRGB;
  auto png = png_of(image.get());
  if (!png) return std::nullopt;
  return answer(sizing.own, *png);
}

}  // namespace

bool start_bitmaps(const char* program) {
  if (VIPS_INIT(program) != 0) return false;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  vips_cache_set_max_files(0);
  vips_leak_set(FALSE);
  // Every loader refused, then the table's own allowed again.
  vips_block_untrusted_set(TRUE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const auto& [format, loader] : vips_loaders()) vips_operation_block_set(loader.c_str(), FALSE);
  return true;
}

std::optional<std::string> draw_bitmap(const std::string& format, std::string_view bytes, Size box, double scale,
                                       const picture_limits::Limits& limits) {
  if (auto loader = vips_loaders().find(format); loader != vips_loaders().end())
    return draw_with_vips(loader->second, bytes, box, scale, limits);
  if (auto type = pixbuf_loaders().find(format); type != pixbuf_loaders().end())
    return draw_with_pixbuf(type->second, bytes, box, scale, limits);
  return std::nullopt;
}

}  // namespace picture
