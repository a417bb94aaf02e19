// The drawing program on its own: what it recognises, how it draws, and that
// hostile pictures end contained.
#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "picture_exit.h"
#include "picture_limits.h"
#include "picture_signatures.h"
#include "picture_support.h"
#include "test_support.h"

namespace {

const std::string PROGRAM = picture_program();

bool has_display() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

struct Ran {
  int status = -1;    // exit status; -1 when ended by a signal
  std::string out;
  long peak_kb = 0;   // the program's own peak resident memory
  double cpu_s = 0;   // the program's own processor time

  void take(const rusage& usage) {
    peak_kb = usage.ru_maxrss;
    cpu_s = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  }
};

// Starts the program on `input` with `env` set over the test's environment;
// standard output is read through `out_fd`.
pid_t start(const std::string& input, const std::vector<std::string>& args, const std::vector<std::string>& env,
            int* out_fd) {
  int in = memfd_create("picture", MFD_CLOEXEC);
  EXPECT_EQ(write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  lseek(in, 0, SEEK_SET);
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv = {const_cast<char*>(PROGRAM.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(PROGRAM.c_str(), argv.data());
    _exit(127);
  }
  close(in);
  close(out[1]);
  *out_fd = out[0];
  return pid;
}

Ran finish(pid_t pid, int out_fd) {
  Ran run;
  char buffer[65536];
  ssize_t n;
  while ((n = read(out_fd, buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  close(out_fd);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.take(usage);
  return run;
}

// A bitmap drawn by the one-shot mode.
Ran draw(const std::string& input, double width, double height, double scale,
         const std::vector<std::string>& env = {}) {
  int out = -1;
  pid_t pid = start(input, {number_text(width), number_text(height), number_text(scale)}, env, &out);
  return finish(pid, out);
}

// An SVG drawn as the editor has it drawn: by a server of its own (with `env`
// set), which is then told the input has ended. The status is the reply's; a
// server that ended without replying gives its exit status (-1 for 0, which
// it may not). Usage is the server's and that of the processes it waited for.
Ran draw_served(const std::string& picture, const Asked& asked, const std::vector<std::string>& env = {}) {
  Served server(env);
  server.send(request_for(picture, asked));
  auto reply = server.reply();
  server.close_input();
  rusage usage{};
  int exit = server.exit_status(&usage);
  Ran run;
  if (reply) {
    run.status = reply->line.value("status", -1);
    run.out = std::move(reply->bytes);
  } else {
    run.status = exit == 0 ? -1 : exit;
  }
  run.take(usage);
  return run;
}

// The answer's PNG as a surface; nothing when the answer holds none.
struct Drawn {
  double width = 0, height = 0;
  cairo_surface_t* surface = nullptr;
  ~Drawn() {
    if (surface) cairo_surface_destroy(surface);
  }
  int pixel_width() const { return cairo_image_surface_get_width(surface); }
  int pixel_height() const { return cairo_image_surface_get_height(surface); }
  // Pixels (unpremultiplied, 0xAARRGGBB) for which `test` holds.
  int count(const std::function<bool(uint32_t)>& test) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    int found = 0;
    for (int y = 0; y < pixel_height(); y++)
      for (int x = 0; x < pixel_width(); x++) {
        uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        uint32_t a = opaque ? 255 : p >> 24;
        auto channel = [&](int shift) { return a ? std::min(255u, ((p >> shift) & 0xff) * 255 / a) : 0u; };
        if (test(a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0))) found++;
      }
    return found;
  }
};

std::unique_ptr<Drawn> read_answer(const std::string& out) {
  auto drawn = read_drawn(out);
  if (!drawn) return nullptr;
  auto result = std::make_unique<Drawn>();
  result->width = drawn->width;
  result->height = drawn->height;
  result->surface = png_surface(std::string_view(out).substr(out.find('\n') + 1));
  return result;
}

// Near a colour, whatever antialiasing did to the edges.
std::function<bool(uint32_t)> near(uint32_t colour, int tolerance = 60) {
  return [colour, tolerance](uint32_t p) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff)) > tolerance)
        return false;
    return true;
  };
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += text;
  return out;
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A solid colour bitmap written by libvips in `saver`'s format.
std::string vips_bitmap(const char* saver, int width, int height, std::vector<double> rgb, const char* options = "") {
  VipsImage* black = nullptr;
  VipsImage* coloured = nullptr;
  if (vips_black(&black, width, height, "bands", 3, nullptr) != 0) return "";
  std::vector<double> zero(3, 1.0);
  vips_linear(black, &coloured, zero.data(), rgb.data(), 3, "uchar", TRUE, nullptr);
  g_object_unref(black);
  if (!coloured) return "";
  void* buffer = nullptr;
  size_t length = 0;
  std::string format = std::string(saver) + options;
  int failed = vips_image_write_to_buffer(coloured, format.c_str(), &buffer, &length, nullptr);
  g_object_unref(coloured);
  if (failed) return "";
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// A PNG of width x height whose every row is `row` (filter byte included).
std::string png_of_rows(uint32_t width, uint32_t height, int bit_depth, int colour_type, const std::string& row) {
  std::string rows;
  rows.reserve(row.size() * height);
  for (uint32_t y = 0; y < height; y++) rows += row;
  std::string header = big_endian32(width) + big_endian32(height) + static_cast<char>(bit_depth) +
                       static_cast<char>(colour_type) + std::string("\0\0\0", 3);
  return std::string("\x89PNG\r\n\x1a\n") + png_chunk("IHDR", header) + png_chunk("IDAT", zlib_compressed(rows)) +
         png_chunk("IEND", "");
}

std::string svg(const std::string& size, const std::string& body) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )" + size + ">" + body +
         "</svg>";
}

const std::string FILL_RED = R"(<rect x="-1e4" y="-1e4" width="1e5" height="1e5" fill="#f00"/>)";
constexpr uint32_t RED = 0xffff0000, BLUE = 0xff0000ff, WHITE = 0xffffffff, MAGENTA = 0xffff00ff, CYAN = 0xff00ffff;

class PictureProgram : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("picture_program_test"), 0); }
};

class PictureProgramSvg : public PictureProgram {
 protected:
  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "SVGs are drawn by the web engine, which needs a display";
  }
};

}  // namespace

// Every sample of the shared case table gets the format the table says, so
// host and page tell the same bytes apart.
TEST(PictureSignatures, SharedCases) {
  auto table = nlohmann::json::parse(read_text(std::string(KELVARIS_SOURCE_DIR) + "/config/picture_signature_cases.json"));
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    auto found = picture::bitmap_format(from_hex(c.at("hex")));
    if (c.at("format").is_null())
      EXPECT_FALSE(found) << c.at("name") << ": " << found.value_or("");
    else
      EXPECT_EQ(found.value_or("none"), c.at("format").get<std::string>()) << c.at("name");
  }
}

TEST_F(PictureProgram, Bitmaps) {
  // Two frames: red, then blue; the first is the still that is shown.
  const std::string two_frames("GIF89a\x01\x00\x01\x00\x81\x00\x00\xff\x00\x00\x00\x00\xff\x00\x00\x00\x00\x00\x00"
                               ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00"
                               ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00;",
                               53);
  std::string avif = vips_bitmap(".avif", 16, 8, {0, 0, 255});
  // The same AVIF with its major brand made a general one: 'avif' remains
  // among the compatible brands only.
  std::string avif_compatible = avif;
  if (avif_compatible.size() > 12 && avif_compatible.compare(8, 4, "avif") == 0) avif_compatible.replace(8, 4, "mif1");
  // A cursor is an icon file of type 2.
  std::string cur = pixbuf_bitmap("ico", 8, 4, 0x0000ffff);
  if (cur.size() > 4) cur[2] = 2;
  struct Case {
    const char* name;
    std::string picture;
    double box_width, box_height, scale;
    double own_width, own_height;
    int pixel_width, pixel_height;
    uint32_t colour;
  };
  const Case cases[] = {
      {"PNG enlarged by the scale", vips_bitmap(".png", 8, 4, {0, 0, 255}), 100, 100, 3, 8, 4, 24, 12, BLUE},
      {"PNG shrunk to fit", vips_bitmap(".png", 8, 4, {0, 0, 255}), 2, 2, 1, 8, 4, 2, 1, BLUE},
      {"16-bit PNG", png_of_rows(4, 2, 16, 2, std::string(1, '\0') + repeated(std::string("\0\0\0\0\xff\xff", 6), 4)), 10, 10, 1, 4, 2, 4, 2, BLUE},
      {"JPEG shrunk while decoded", vips_bitmap(".jpg", 64, 32, {0, 0, 255}), 16, 16, 1, 64, 32, 16, 8, BLUE},
      {"WebP", vips_bitmap(".webp", 8, 4, {0, 0, 255}), 100, 100, 1, 8, 4, 8, 4, BLUE},
      {"AVIF", avif, 100, 100, 1, 16, 8, 16, 8, BLUE},
      {"AVIF by a compatible brand", avif_compatible, 100, 100, 1, 16, 8, 16, 8, BLUE},
      {"GIF: its first frame", two_frames, 10, 10, 4, 1, 1, 4, 4, RED},
      {"BMP", pixbuf_bitmap("bmp", 8, 4, 0x0000ffff), 100, 100, 1, 8, 4, 8, 4, BLUE},
      {"ICO", pixbuf_bitmap("ico", 8, 4, 0x0000ffff), 100, 100, 2, 8, 4, 16, 8, BLUE},
      {"CUR", cur, 100, 100, 1, 8, 4, 8, 4, BLUE},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.picture.empty()) << c.name << ": the test could not write the picture";
    Ran run = draw(c.picture, c.box_width, c.box_height, c.scale);
    ASSERT_EQ(run.status, 0) << c.name;
    auto drawn = read_answer(run.out);
    ASSERT_TRUE(drawn && cairo_surface_status(drawn->surface) == CAIRO_STATUS_SUCCESS) << c.name;
    EXPECT_EQ(drawn->width, c.own_width) << c.name;
    EXPECT_EQ(drawn->height, c.own_height) << c.name;
    EXPECT_EQ(drawn->pixel_width(), c.pixel_width) << c.name;
    EXPECT_EQ(drawn->pixel_height(), c.pixel_height) << c.name;
    EXPECT_EQ(drawn->count(near(c.colour)), c.pixel_width * c.pixel_height) << c.name;
  }
}

// Large bitmaps are decoded downscaled: the program's peak stays far below
// the memory a whole decode takes, and below its limit.
TEST_F(PictureProgram, LargeBitmapsDrawInBoundedMemory) {
  struct Case {
    const char* name;
    std::string picture;
    double own_width, own_height;
  };
  const Case cases[] = {
      {"16384 x 16384 bilevel PNG (256 MB decoded)", bilevel_png(16384, 16384), 16384, 16384},
      {"17000 x 17000 RGB PNG (867 MB decoded)",
       png_of_rows(17000, 17000, 8, 2, std::string(1 + 17000 * 3, '\0')), 17000, 17000},
      {"20000 x 14000 JPEG (280 megapixels)", vips_bitmap(".jpg", 20000, 14000, {0, 0, 255}, "[Q=20]"), 20000, 14000},
      {"20000 x 20000 bilevel PNG", bilevel_png(20000, 20000), 20000, 20000},
  };
  picture_limits::Limits limits;
  for (const Case& c : cases) {
    ASSERT_FALSE(c.picture.empty()) << c.name;
    Ran run = draw(c.picture, 400, 400, 2, {"KELVARIS_PICTURE_CPU_MS=60000"});
    ASSERT_EQ(run.status, 0) << c.name;
    auto drawn = read_answer(run.out);
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_EQ(drawn->width, c.own_width) << c.name;
    EXPECT_EQ(drawn->height, c.own_height) << c.name;
    EXPECT_EQ(std::max(drawn->pixel_width(), drawn->pixel_height()), 800) << c.name;
    EXPECT_LT(run.peak_kb * 1024, static_cast<long>(limits.memory_bytes / 2)) << c.name;
  }
  // 35 bytes: a GIF whose logical screen is 20000 x 20000, holding one pixel.
  const std::string screen("GIF89a\x20\x4e\x20\x4e\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                           35);
  Ran run = draw(screen, 4000, 4000, 1);
  EXPECT_TRUE(run.status == 0 || run.status == picture::PAST_LIMIT) << run.status;
  EXPECT_LT(run.peak_kb * 1024, static_cast<long>(limits.memory_bytes / 2));
}

// The one-shot mode draws bitmaps only: SVGs are drawn by servers.
TEST_F(PictureProgram, RefusesWhatIsNotItsToDraw) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string input;
    int status;
  };
  const std::string png = vips_bitmap(".png", 2, 2, {0, 0, 0});
  const Case cases[] = {
      {"started by another parent", {"10", "10", "1"}, {"KELVARIS_PICTURE_PARENT=1"}, png, picture::BAD_REQUEST},
      {"no arguments", {}, {}, png, picture::BAD_REQUEST},
      {"a box side of zero", {"0", "10", "1"}, {}, png, picture::BAD_REQUEST},
      {"a scale past the most", {"10", "10", "1000"}, {}, png, picture::BAD_REQUEST},
      {"no bytes", {"10", "10", "1"}, {}, "", picture::NO_INPUT},
      {"a PNG signature and nothing else", {"10", "10", "1"}, {}, "\x89PNG\r\n\x1a\n", picture::NOT_DRAWN},
      {"a truncated JPEG", {"10", "10", "1"}, {}, "\xff\xd8\xff\xe0", picture::NOT_DRAWN},
      {"an SVG", {"10", "10", "1"}, {}, svg(R"(width="4" height="4")", FILL_RED), picture::NOT_A_BITMAP},
      {"text", {"10", "10", "1"}, {}, "not a picture", picture::NOT_A_BITMAP},
  };
  for (const Case& c : cases) {
    int out = -1;
    pid_t pid = start(c.input, c.args, c.env, &out);
    Ran run = finish(pid, out);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

TEST_F(PictureProgramSvg, SizesAsTheEngineLaysOutAnImg) {
  struct Case {
    const char* name;
    std::string size;
    double box_width, box_height, scale;
    double own_width, own_height;
    int pixel_width, pixel_height;
    int red_percent = 100;  // of the bitmap: the rest is the img's box around a contained picture
    std::vector<std::string> env = {};
    std::string content = FILL_RED;
  };
  const Case cases[] = {
      {"own size at scale 2", R"(width="40" height="20")", 100, 100, 2, 40, 20, 80, 40},
      {"shrunk to fit the box", R"(width="400" height="200")", 100, 100, 1, 100, 50, 100, 50},
      {"no size: the engine's default", "", 1000, 1000, 1, 300, 150, 300, 150},
      {"no size in a small box: the default size contained in the img's box", "", 150, 150, 2, 150, 150, 300, 300, 50},
      {"percentages alone", R"(width="100%" height="50%")", 1000, 1000, 1, 300, 150, 300, 150},
      {"percentages and a view box", R"(width="100%" height="50%" viewBox="0 0 20 10")", 150, 150, 1, 150, 75, 150, 75},
      {"a width and a view box", R"(width="40" viewBox="0 0 20 10")", 300, 300, 1, 40, 20, 40, 20},
      {"a view box alone fills a box of its shape", R"(viewBox="0 0 20 10")", 300, 150, 1, 300, 150, 300, 150},
      // Laid out to a fraction of a CSS pixel, so the view's size in whole CSS
      // pixels is not a whole number of device pixels at the zoom.
      {"shrunk to a fractional size", R"(width="800" height="600")", 186, 92, 2, 122.65625, 91.984375, 245, 184},
      {"the side cap lowers the zoom", R"(width="3000" height="1000")", 5000, 5000, 2, 3000, 1000, 1000, 333, 100,
       {"KELVARIS_PICTURE_MAX_SIDE=1000"}},
      {"a lowered cap", R"(width="100" height="100")", 500, 500, 1, 100, 100, 50, 50, 100,
       {"KELVARIS_PICTURE_MAX_PIXELS=2500"}},
      // Left half red: a screen of twice the pixels must not leave the
      // bitmap a corner of the picture.
      {"a screen of scale 2", R"(width="40" height="20")", 100, 100, 2, 40, 20, 80, 40, 50, {"GDK_SCALE=2"},
       R"(<rect width="20" height="20" fill="#f00"/>)"},
  };
  for (const Case& c : cases) {
    Ran run = draw_served(svg(c.size, c.content), {.width = c.box_width, .height = c.box_height, .scale = c.scale}, c.env);
    ASSERT_EQ(run.status, 0) << c.name;
    auto drawn = read_answer(run.out);
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_DOUBLE_EQ(drawn->width, c.own_width) << c.name;
    EXPECT_DOUBLE_EQ(drawn->height, c.own_height) << c.name;
    EXPECT_EQ(drawn->pixel_width(), c.pixel_width) << c.name;
    EXPECT_EQ(drawn->pixel_height(), c.pixel_height) << c.name;
    // The whole bitmap is the picture, not a corner of it.
    double red = 100.0 * drawn->count(near(RED, 8)) / (c.pixel_width * c.pixel_height);
    EXPECT_NEAR(red, c.red_percent, 3) << c.name;
  }
}

// What librsvg left out: HTML in foreignObject (first branch of a switch
// taken), the root's own background, text on a path.
TEST_F(PictureProgramSvg, DrawsWhatTheEngineShows) {
  const std::string label = R"(<div xmlns="http://www.w3.org/1999/xhtml" style="color:#f0f;font:bold 40px sans-serif">Label</div>)";
  struct Case {
    const char* name;
    std::string picture;
    std::function<bool(uint32_t)> shown;
    std::function<bool(uint32_t)> not_shown;
    int at_least;
  };
  const Case cases[] = {
      {"a label in a foreignObject",
       svg(R"(width="200" height="60")", R"(<foreignObject width="200" height="60">)" + label + "</foreignObject>"),
       near(MAGENTA), near(CYAN), 200},
      {"a switch takes its foreignObject, not the text fallback",
       svg(R"(width="200" height="60")",
           R"(<switch><foreignObject width="200" height="60" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility">)" +
               label + R"(</foreignObject><text y="40" font-size="40" fill="#0ff">Fallback</text></switch>)"),
       near(MAGENTA), near(CYAN), 200},
      {"the root's own background",
       svg(R"(width="100" height="100" style="background-color: white")", R"(<circle cx="50" cy="50" r="10" fill="#00f"/>)"),
       near(WHITE, 8), [](uint32_t p) { return (p >> 24) < 128; }, 9000},
      {"text on a path",
       svg(R"(width="300" height="100")",
           R"(<path id="p" d="M10 80 Q150 0 290 80" fill="none"/><text font-size="30" fill="#f0f"><textPath xlink:href="#p">Along the path</textPath></text>)"),
       near(MAGENTA), near(CYAN), 200},
  };
  for (const Case& c : cases) {
    Ran run = draw_served(c.picture, {.width = 400, .height = 400});
    ASSERT_EQ(run.status, 0) << c.name;
    auto drawn = read_answer(run.out);
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_GE(drawn->count(c.shown), c.at_least) << c.name;
    EXPECT_EQ(drawn->count(c.not_shown), 0) << c.name;
  }
}

// The processor budget is the picture's: the engine's start, paid once by a
// new server and over this budget (1.2 s and more here), is not charged to
// its first picture. The label's own work took more than half a second with
// every core busy.
TEST_F(PictureProgramSvg, TheBudgetCountsThePicturesWork) {
  const std::string label = R"(<div xmlns="http://www.w3.org/1999/xhtml" style="color:#f0f;font:bold 40px sans-serif">Label</div>)";
  Ran run = draw_served(svg(R"(width="200" height="60")", R"(<foreignObject width="200" height="60">)" + label + "</foreignObject>"),
                        {.width = 400, .height = 400, .scale = 2, .cpu_ms = 1000});
  ASSERT_EQ(run.status, 0);
  auto drawn = read_answer(run.out);
  ASSERT_TRUE(drawn);
  EXPECT_GT(drawn->count(near(MAGENTA)), 200);
}

// Ten levels of ten uses each: ten billion rectangles for the engine.
std::string use_bomb() {
  std::string uses = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
  for (int level = 1; level <= 10; level++) {
    uses += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; i++) uses += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    uses += "</g>";
  }
  uses += R"(</defs><use xlink:href="#l10"/>)";
  return uses;
}

// Hostile pictures end by a limit or a failure (the reply's status, or the
// server's exit when it ended without one), having used no more processor
// time than their budget allows. One server draws them in turn, as the
// editor's do; a new one when one ended.
TEST_F(PictureProgramSvg, HostilePicturesEndContained) {
  std::string uses = use_bomb();
  std::string dashes;
  for (int i = 0; i < 2000; i++)
    dashes += "<circle cx=\"" + std::to_string(i % 50 * 40) + "\" cy=\"" + std::to_string(i / 50 * 40) +
              R"(" r="1000" fill="none" stroke="#000" stroke-dasharray="0.001"/>)";
  const struct Case {
    const char* name;
    std::string picture;
  } cases[] = {
      {"nested uses, 10 levels of 10", svg(R"(width="2000" height="2000")", uses)},
      {"turbulence of a million octaves",
       svg(R"(width="2000" height="2000")",
           R"~(<filter id="t" x="0" y="0" width="1" height="1"><feTurbulence baseFrequency="0.01" numOctaves="1000000"/></filter><rect width="2000" height="2000" filter="url(#t)"/>)~")},
      {"dashes of 0.001 on many circles", svg(R"(width="2000" height="2000")", dashes)},
      {"pattern tiles of 100,000 units",
       svg(R"(width="2000" height="2000")",
           R"~(<pattern id="p" width="0.00001" height="0.00001" patternUnits="userSpaceOnUse"><rect width="100000" height="100000" fill="#f00"/></pattern><rect width="2000" height="2000" fill="url(#p)"/>)~")},
      {"content generated by counters in a foreignObject",
       svg(R"(width="2000" height="2000")",
           R"~(<foreignObject width="2000" height="2000"><div xmlns="http://www.w3.org/1999/xhtml"><style>div{counter-increment:n 1}div::before{content:counters(n,'.') counters(n,'.') counters(n,'.');font-size:1px}div div{display:block}</style>)~" +
               repeated("<div>", 3000) + "</div></foreignObject>")},
  };
  constexpr int budget_ms = 3000;
  std::optional<Served> server;
  int id = 0;
  for (const auto& c : cases) {
    if (!server) {
      // Warm: the engine's start is not the picture's.
      server.emplace();
      server->send(request_for(svg(R"(width="4" height="4")", FILL_RED), {.id = ++id}));
      auto warm = server->reply();
      ASSERT_TRUE(warm && warm->line["status"] == 0) << c.name;
    }
    pid_t root = server->pid();
    double before = tree_cpu_s(root);
    server->send(request_for(c.picture, {.id = ++id, .width = 2000, .height = 2000, .cpu_ms = budget_ms}));
    // The tree's processor time, sampled until the picture is answered or
    // the server has ended: its engine's processes are not reaped by it.
    std::atomic<bool> answered = false;
    double most = before;
    std::thread sampler([&] {
      for (; !answered; std::this_thread::sleep_for(std::chrono::milliseconds(20))) most = std::max(most, tree_cpu_s(root));
    });
    auto reply = server->reply();
    int status = reply ? reply->line["status"].get<int>() : server->exit_status();
    answered = true;
    sampler.join();
    if (reply) {
      most = std::max(most, tree_cpu_s(root));
    } else {
      server.reset();
    }
    double spent = most - before;
    EXPECT_TRUE(status == picture::PAST_LIMIT || status == picture::NOT_DRAWN || status == picture::DRAWN)
        << c.name << ": " << status;
    // What the server and its engine spent on the picture, a fresh web
    // process for the next one included: within the budget and a second or
    // two for ending it.
    EXPECT_LT(spent, budget_ms / 1000.0 + 2) << c.name;
  }
}

TEST_F(PictureProgramSvg, ReadsNothingOutsideItsBytes) {
  TempDir dir;
  // A red picture on disk and one on a local server: neither may show.
  std::string red_png = vips_bitmap(".png", 4, 4, {255, 0, 0});
  write_text(dir.path() + "/red.png", red_png);
  LocalServer server([&](const std::string&) {
    return LocalServer::Answer{http_answer("200 OK", red_png, "Content-Type: image/png\r\n")};
  });
  const struct Case {
    const char* name;
    std::string reference;
  } cases[] = {
      {"a local file", "file://" + dir.path() + "/red.png"},
      {"the system's files", "file:///etc/passwd"},
      {"another host", server.url("/red.png")},
  };
  // One server draws them all in turn, as the editor's do.
  Served drawer;
  int id = 0;
  for (const auto& c : cases) {
    for (const std::string& element :
         {R"(<image width="100" height="100" href=")" + c.reference + R"("/>)",
          R"(<foreignObject width="100" height="100"><img xmlns="http://www.w3.org/1999/xhtml" width="100" height="100" src=")" +
              c.reference + R"("/></foreignObject>)",
          R"~(<style>@import url(")~" + c.reference + R"~(");</style><rect width="100" height="100" fill="url()~" +
              c.reference + R"~(#p)"/>)~"}) {
      drawer.send(request_for(svg(R"(width="100" height="100")", R"(<rect width="100" height="100" fill="#00f"/>)" + element),
                              {.id = ++id}));
      auto reply = drawer.reply();
      ASSERT_TRUE(reply) << c.name << ": " << element;
      ASSERT_EQ(reply->line["status"], 0) << c.name << ": " << element;
      auto drawn = read_answer(reply->bytes);
      ASSERT_TRUE(drawn) << c.name;
      EXPECT_EQ(drawn->count(near(RED)), 0) << c.name << ": " << element;
    }
  }
  EXPECT_TRUE(server.requests().empty()) << server.requests().front();
}

// The engine's processes end with the server, even when it is killed
// outright mid-drawing.
TEST_F(PictureProgramSvg, NothingOutlivesTheProgram) {
  Served server({"KELVARIS_PICTURE_CPU_MS=60000", "KELVARIS_PICTURE_MEMORY=4000000000"});
  // The engine's web process, started with the server.
  std::vector<pid_t> started;
  for (int tries = 0; tries < 600 && started.empty(); tries++) {
    poll(nullptr, 0, 50);
    started = engine_processes_under(server.pid());
  }
  ASSERT_FALSE(started.empty()) << "the server started no web process";
  server.send(request_for(svg(R"(width="2000" height="2000")", use_bomb()),
                          {.width = 2000, .height = 2000, .cpu_ms = 60000, .memory = 4000000000}));
  wait_busy(started[0]);
  for (pid_t p : engine_processes_under(server.pid()))
    if (std::find(started.begin(), started.end(), p) == started.end()) started.push_back(p);
  kill(server.pid(), SIGKILL);
  server.exit_status();
  // Gone, or a zombie waiting for whichever process adopted it.
  auto alive = [](pid_t p) {
    std::string stat;
    try {
      stat = read_text("/proc/" + std::to_string(p) + "/stat");
    } catch (...) {
      return false;
    }
    return !stat.empty() && stat[stat.rfind(')') + 2] != 'Z';
  };
  bool any = true;
  for (int tries = 0; tries < 600 && any; tries++) {
    any = false;
    for (pid_t p : started) any = any || alive(p);
    if (any) poll(nullptr, 0, 50);
  }
  EXPECT_FALSE(any) << "the web process outlived the server";
}
