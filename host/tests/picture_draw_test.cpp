/*
 * Drives picture drawing end to end: bytes go through a queue to the drawing program, and the
 * answer, a JSON line with the picture's own size followed by a PNG, is read back and checked for
 * size and centre colour. The helper draw() makes a queue for one picture and runs until it has
 * answered, while the test of hostile pictures puts four into one queue. Limits is a plain value
 * that a test copies and lowers to reach a cap quickly. Shell scripts take the program's place to
 * show how its failures are reported, and the later tests enter through the request parser, the
 * command or a fetch from a local server.
 */
#include "picture_draw.h"

#include <dirent.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "command_support.h"
#include "media.h"
#include "picture_exit.h"
#include "picture_fetch.h"
#include "picture_loop.h"
#include "picture_output.h"
#include "picture_support.h"
#include "test_support.h"

using dispatcher::Reply;
using json = nlohmann::json;
using picture_limits::Limits;

namespace {

// The build supplies this path. It is the default program for draw() and settings(), and tests of
// misbehaviour pass the path of a script instead.
const std::string PROGRAM = KELVARIS_PICTURE_PROGRAM;
// The alpha is in the top byte, so 0xff0000ff is opaque blue. The fill value in blue_bitmap,
// 0x0000ffff, means the same colour with the alpha in the lowest byte.
constexpr uint32_t RED = 0xffff0000, GREEN = 0xff00ff00, BLUE = 0xff0000ff;

// The attributes land unchanged on the root element, so a case picks its own width, height and
// viewBox. The rectangle runs from -10000 to 90000 both ways and so covers whatever area a case
// shows; the centre pixel then has the fill colour whatever the size.
std::string svg(const std::string& attributes, const std::string& fill = "#f00") {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + attributes + R"(><rect x="-1e4" y="-1e4" width="1e5" height="1e5" fill=")" +
         fill + R"("/></svg>)";
}

// A 1x1 GIF whose one pixel is red.
const std::string RED_GIF("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          35);

// A solid blue 8x4 bitmap in one of gdk-pixbuf's writable formats.
std::string blue_bitmap(const char* type) { return pixbuf_bitmap(type, 8, 4, 0x0000ffff, false); }

// A queue as the editor's: SVGs go to drawing servers, bitmaps each to a
// program of its own.
picture_queue::Settings settings(const Limits& limits, const std::string& program = PROGRAM) { return {limits, program}; }

// One drawing through a queue of its own, run until it answered.
Outcome<std::string> draw(std::string_view bytes, picture_draw::Box box, double scale, const Limits& limits = {},
                          const std::string& program = PROGRAM, picture_queue::Budget budget = picture_queue::Budget::Full) {
  // The limits and the program are fixed when the queue is made, so a case that lowers them has no
  // effect on the next one.
  picture_queue::Queue queue(settings(limits, program));
  picture_queue::Drawing drawing;
  drawing.id = "test";
  drawing.box = box;
  drawing.scale = scale;
  drawing.budget = budget;
  // The view owns no memory, so the drawing gets a copy of its own to hold for as long as the
  // queue needs it.
  drawing.bytes = std::make_shared<const std::string>(bytes);
  return draw_in(queue, std::move(drawing));
}

// The count includes the entries "." and ".." and the descriptor that opendir itself holds: with
// just 0, 1 and 2 open it gives 6. The number is therefore of use only when compared with another
// call's.
int open_descriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir)) count++;
  closedir(dir);
  return count;
}

// Near enough for a lossy format's solid colour.
bool close_colour(uint32_t a, uint32_t b) {
  // Compares the four bytes in turn, alpha included, and allows a difference of up to 8 in each.
  // Against 0xff0000ff, 0xff0800f7 passes and 0xff0900ff does not.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 8) return false;
  return true;
}

}  // namespace

// The defaults compiled into the program and the numbers in the configuration file are two copies
// of one table. A value changed on one side alone fails here, so both have to change together.
TEST(PictureDraw, LimitsAreTheSharedTable) {
  json table = json::parse(read_text(std::string(KELVARIS_SOURCE_DIR) + "/config/pictures.json"));
  Limits limits;
  // A key absent from the table reads as null, which equals no number, so a renamed key fails its
  // line as well.
  EXPECT_EQ(limits.time_ms, table["drawTimeMs"]);
  EXPECT_EQ(limits.first_try_ms, table["drawFirstTryMs"]);
  EXPECT_EQ(limits.start_ms, table["drawStartMs"]);
  EXPECT_EQ(limits.server_pictures, table["drawServerPictures"]);
  EXPECT_EQ(limits.server_cpu_ms, table["drawServerCpuMs"]);
  EXPECT_EQ(limits.server_memory_percent, table["drawServerMemoryPercent"]);
  EXPECT_EQ(limits.server_idle_ms, table["drawServerIdleMs"]);
  EXPECT_EQ(limits.backstop_ms, table["drawBackstopMs"]);
  EXPECT_EQ(limits.usage_poll_ms, table["drawUsagePollMs"]);
  EXPECT_EQ(limits.idle_usage_poll_ms, table["drawIdleUsagePollMs"]);
  EXPECT_EQ(limits.running, table["drawRunning"]);
  EXPECT_EQ(limits.memory_total_bytes, table["drawMemoryTotalBytes"]);
  EXPECT_EQ(limits.memory_bytes, table["drawMemoryBytes"]);
  EXPECT_EQ(limits.max_side, table["drawMaxSide"]);
  EXPECT_EQ(limits.max_pixels, table["drawMaxPixels"]);
  EXPECT_EQ(limits.web_bytes, table["webPictureBytes"]);
  EXPECT_EQ(limits.web_time_ms, table["webPictureTimeMs"]);
  EXPECT_EQ(limits.in_hand, table["picturesInHand"]);
  EXPECT_EQ(limits.direct_bytes, table["directBitmapBytes"]);
  EXPECT_EQ(limits.picture_copies, table["drawPictureCopies"]);
  EXPECT_EQ(limits.web_redirects, table["webPictureRedirects"]);
  EXPECT_EQ(picture_limits::MAX_BOX_SIDE, table["drawMaxBoxSide"]);
  EXPECT_EQ(picture_limits::MAX_SCALE, table["drawMaxScale"]);
  EXPECT_EQ(picture_limits::MAX_PRIORITY, table["drawMaxPriority"]);
  EXPECT_EQ(picture_limits::MAX_ID_BYTES, table["drawIdBytes"]);
  EXPECT_EQ(picture_limits::HEADER_SCAN_BYTES, table["drawHeaderBytes"]);
  EXPECT_EQ(picture_limits::CANCEL_SCAN_BYTES, table["drawCancelBytes"]);
  EXPECT_EQ(picture_limits::REPLY_HEADER_BYTES, table["drawReplyHeaderBytes"]);
  EXPECT_EQ(picture_limits::MAX_FILE_BYTES, table["localPictureBytes"]);
  // This bound is derived and has no key of its own: a drawing's bytes come from a local file or
  // from the web, so the larger of the two limits has to fit.
  EXPECT_EQ(picture_limits::MAX_INPUT_BYTES, std::max(table["localPictureBytes"].get<size_t>(), table["webPictureBytes"].get<size_t>()));
  EXPECT_EQ(picture_limits::MAX_REQUEST_LINE, table["drawServerLineBytes"]);
  EXPECT_EQ(picture_limits::MAX_WAITING, table["drawWaiting"]);
  EXPECT_EQ(picture_limits::SERVER_END_PICTURE_MS, table["drawServerEndPictureMs"]);
}

TEST(PictureDraw, SvgSizes) {
  // These caps allow a side of 100 and an area of 50 x 50, small enough for tiny pictures to reach
  // either one separately.
  Limits small_caps;
  small_caps.max_side = 100;
  small_caps.max_pixels = 2500;
  // For an SVG the own size is the size after fitting into the box and before scaling: 400 x 200
  // in a box of 100 reports 100 x 50. The pixel size is that times the scale, then lowered by the
  // caps, which leave the reported own size as it was.
  struct Case {
    const char* name;
    std::string picture;
    picture_draw::Box box;
    double scale;
    double own_width, own_height;
    int pixel_width, pixel_height;
    Limits limits = {};
  };
  // Without a cap, halves go up: 33 x 17 at scale 1.5 is 49.5 x 25.5 and becomes 50 x 26. A capped
  // picture loses its fraction instead: 10000 x 100 brought to a side of 4096 is 40.96 high and
  // becomes 40, and 400 x 10 brought to 100 is 2.5 high and becomes 2. The area cap shrinks 80 x
  // 80 by the root of 2500/6400, which is 0.625, to 50 x 50.
  const Case cases[] = {
      {"own size at scale 2", svg(R"(width="40" height="20")"), {100, 100}, 2, 40, 20, 80, 40},
      {"not enlarged in a large box", svg(R"(width="40" height="20")"), {1000, 1000}, 1, 40, 20, 40, 20},
      {"shrunk to fit", svg(R"(width="400" height="200")"), {100, 100}, 1, 100, 50, 100, 50},
      {"absolute units at 96 per inch", svg(R"(width="1in" height="0.5in")"), {1000, 1000}, 1, 96, 48, 96, 48},
      {"fractions rounded", svg(R"(width="33" height="17")"), {100, 100}, 1.5, 33, 17, 50, 26},
      {"viewBox alone fills the box", svg(R"(viewBox="0 0 10 20")"), {100, 100}, 1, 100, 100, 100, 100},
      {"viewBox alone in a wide box", svg(R"(viewBox="0 0 20 10")"), {300, 50}, 1, 300, 50, 300, 50},
      {"percentages and a viewBox", svg(R"(width="100%" height="50%" viewBox="0 0 20 10")"), {80, 80}, 1, 80, 40, 80, 40},
      {"a width alone: the height follows the viewBox", svg(R"(width="40" viewBox="0 0 20 10")"), {300, 300}, 1, 40, 20, 40, 20},
      {"a height alone in inches: the width follows the viewBox", svg(R"(height="0.5in" viewBox="0 0 20 10")"), {300, 300}, 1, 96, 48, 96, 48},
      {"no size at all", svg(""), {1000, 1000}, 1, 300, 150, 300, 150},
      {"no size in a small box", svg(""), {150, 150}, 2, 150, 150, 300, 300},
      {"longest side capped", svg(R"(width="10000" height="100")"), {100000, 100000}, 1, 10000, 100, 4096, 40},
      {"area capped", svg(R"(width="80" height="80")"), {1000, 1000}, 1, 80, 80, 50, 50, small_caps},
      {"side capped by lowered limits", svg(R"(width="400" height="10")"), {1000, 1000}, 1, 400, 10, 100, 2, small_caps},
  };
  for (const Case& c : cases) {
    auto out = draw(c.picture, c.box, c.scale, c.limits);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    auto drawn = read_drawn(out.value());
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_DOUBLE_EQ(drawn->width, c.own_width) << c.name;
    EXPECT_DOUBLE_EQ(drawn->height, c.own_height) << c.name;
    EXPECT_EQ(drawn->pixel_width, c.pixel_width) << c.name;
    EXPECT_EQ(drawn->pixel_height, c.pixel_height) << c.name;
    // The sizes could be right on an empty bitmap, so the colour shows that something was painted.
    EXPECT_EQ(drawn->centre, RED) << c.name;
  }
}

TEST(PictureDraw, SvgUnderAPixelTallIsNotDrawn) {
  // The engine gives such a picture no size and decodes nothing, so the card
  // shows that it cannot be displayed, as the page's own engine did.
  auto out = draw(svg(R"(width="1000" height="0.25")"), {100000, 100000}, 1, {});
  EXPECT_FALSE(out.ok());
}

TEST(PictureDraw, SvgIsDrawnWhole) {
  // Left half green, right half blue: the whole picture lands in the bitmap,
  // not a corner of it.
  std::string picture = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                        R"(<rect width="10" height="10" fill="#0f0"/><rect x="10" width="10" height="10" fill="#00f"/></svg>)";
  // The box is far larger than the picture, so the scale alone decides: 20 x 10 becomes 60 x 30
  // and the colours meet at x = 30. A drawing made at twice that scale and cropped to 60 x 30
  // would have its border at x = 60 and show green in the middle.
  auto left = draw(picture, {1000, 1000}, 3);
  ASSERT_TRUE(left.ok()) << left.error();
  EXPECT_EQ(read_drawn(left.value())->centre, BLUE);  // the middle pixel (30, 15) is the right half's first
  // Fitting 20 x 10 into a box of 2 shrinks it tenfold, to a bitmap of 2 x 1, so even a single row
  // of pixels must carry the picture's colour.
  auto tiny = draw(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#0f0"/></svg>)",
                   {2, 2}, 1);
  ASSERT_TRUE(tiny.ok());
  EXPECT_EQ(read_drawn(tiny.value())->pixel_width, 2);
  EXPECT_EQ(read_drawn(tiny.value())->centre, GREEN);
}

TEST(PictureDraw, Bitmaps) {
  // Unlike an SVG, a bitmap reports the size stored in its file whatever the box: 8 x 4 in a box
  // of 2 still reports 8 x 4, while the pixels drawn are 2 x 1. The scale does enlarge the pixels,
  // so at 3 the same picture gives 24 x 12.
  struct Case {
    const char* name;
    std::string picture;
    picture_draw::Box box;
    double scale;
    double own_width, own_height;
    int pixel_width, pixel_height;
    uint32_t colour;
  };
  const Case cases[] = {
      {"PNG enlarged by the scale", blue_bitmap("png"), {100, 100}, 3, 8, 4, 24, 12, BLUE},
      {"PNG shrunk to fit", blue_bitmap("png"), {2, 2}, 1, 8, 4, 2, 1, BLUE},
      {"JPEG", blue_bitmap("jpeg"), {100, 100}, 1, 8, 4, 8, 4, BLUE},
      {"JPEG shrunk while decoded", blue_bitmap("jpeg"), {4, 4}, 1, 8, 4, 4, 2, BLUE},
      {"BMP", blue_bitmap("bmp"), {100, 100}, 1, 8, 4, 8, 4, BLUE},
      {"ICO", blue_bitmap("ico"), {100, 100}, 1, 8, 4, 8, 4, BLUE},
      {"WebP", blue_bitmap("webp"), {100, 100}, 1, 8, 4, 8, 4, BLUE},
      {"GIF", RED_GIF, {10, 10}, 4, 1, 1, 4, 4, RED},
  };
  for (const Case& c : cases) {
    // An empty input would be refused by the program too, so without this check a format that
    // could not be written here would look like one that could not be drawn.
    ASSERT_FALSE(c.picture.empty()) << c.name << ": the test could not write the picture";
    auto out = draw(c.picture, c.box, c.scale);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    auto drawn = read_drawn(out.value());
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_EQ(drawn->width, c.own_width) << c.name;
    EXPECT_EQ(drawn->height, c.own_height) << c.name;
    EXPECT_EQ(drawn->pixel_width, c.pixel_width) << c.name;
    EXPECT_EQ(drawn->pixel_height, c.pixel_height) << c.name;
    EXPECT_TRUE(close_colour(drawn->centre, c.colour)) << c.name << std::hex << " " << drawn->centre;
  }
}

TEST(PictureDraw, WhatIsNotAPictureFails) {
  // Two of these begin with a real format's signature, so recognising the first bytes is not
  // enough to count as a picture. The zero bytes need the counting constructor, because a string
  // made from a literal would stop at the first of them.
  const std::string cases[] = {"plain text", "\x89PNG\r\n\x1a\n truncated", "GIF89a", "<svg", std::string(100, '\0')};
  for (const std::string& bytes : cases) {
    auto out = draw(bytes, {100, 100}, 1);
    ASSERT_FALSE(out.ok()) << bytes;
    EXPECT_EQ(out.error(), picture_queue::FAILED) << bytes;
  }
}

TEST(PictureDraw, HostilePicturesEndByTheirLimitsAndTheNextOneDraws) {
  // Builds a small text that asks for enormous work. Level 0 is one rectangle and each further
  // level refers ten times to the one below: level 1 stands for 10 rectangles, level 2 for 100,
  // and level 10 for ten thousand million.
  std::string uses = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100"><defs><rect id="l0" width="1" height="1"/>)";
  for (int level = 1; level <= 10; level++) {
    uses += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; i++) uses += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    uses += "</g>";
  }
  uses += R"(</defs><use xlink:href="#l10"/></svg>)";
  // The filter covers 2000 x 2000, or 4 million pixels, and asks for a million octaves at each,
  // which makes 4 million million steps of noise from a few hundred bytes.
  const std::string turbulence =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><filter id="t" x="0" y="0" width="1" height="1">)svg"
      R"svg(<feTurbulence baseFrequency="0.01" numOctaves="1000000"/></filter><rect width="2000" height="2000" filter="url(#t)"/></svg>)svg";
  // 35 bytes: a GIF whose logical screen is 20000 x 20000, holding one pixel.
  const std::string gif("GIF89a\x20\x4e\x20\x4e\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                        35);
  struct Case {
    const char* name;
    std::string picture;
    bool drawn_smaller;  // a bitmap may instead be decoded downscaled
  };
  // At 20000 x 20000 a picture has 400 million pixels, or 1.6 GB at four bytes each, although the
  // files that announce them are far smaller.
  const Case cases[] = {
      {"20000 x 20000 bilevel PNG", bilevel_png(20000, 20000), true},
      {"GIF with a 20000 x 20000 screen", gif, true},
      {"nested uses, 10 levels of 10", uses, false},
      {"turbulence of a million octaves", turbulence, false},
  };
  // All at once, as a page of them would come: the queue lets a few run.
  picture_queue::Queue queue(settings(Limits{}));
  Answers answers;
  for (const Case& c : cases) {
    picture_queue::Drawing drawing;
    // The four drawings share this id, so their answers are told apart by the case's name, given
    // to answers.to() below.
    drawing.id = "hostile";
    drawing.box = {4000, 4000};
    drawing.bytes = std::make_shared<const std::string>(c.picture);
    queue.add(std::move(drawing), answers.to(c.name));
  }
  // The answers are kept by name, so two cases with the same name would leave the count short and
  // this wait unfinished.
  run_until([&] { return answers.by_name.size() == std::size(cases); });
  // Each is ended by a limit of its own: the program refuses it, or its
  // processor time runs out; never the wall-clock backstop, which only a
  // starved machine reaches. A bitmap drawn smaller stays within the caps.
  Limits limits;
  for (const Case& c : cases) {
    std::string reason = answers.reason(c.name);
    // An empty reason means that the picture was drawn. For the two SVGs that is not accepted:
    // they fall through to the check below, where an empty reason matches neither of the expected
    // ones.
    if (reason.empty() && c.drawn_smaller) {
      auto drawn = read_drawn(answers.by_name.at(c.name).value());
      ASSERT_TRUE(drawn) << c.name;
      EXPECT_LE(std::max(drawn->pixel_width, drawn->pixel_height), limits.max_side) << c.name;
      EXPECT_LE(static_cast<size_t>(drawn->pixel_width) * drawn->pixel_height, limits.max_pixels) << c.name;
      continue;
    }
    EXPECT_TRUE(reason == picture_queue::FAILED || reason == picture_queue::OVER_BUDGET) << c.name << ": " << reason;
  }
  // Shows that ending the programs above left nothing behind that keeps an ordinary picture from
  // being drawn.
  auto next = draw(svg(R"(width="10" height="10")"), {10, 10}, 1, limits);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(read_drawn(next.value())->centre, RED);
}

// The program holds itself to the memory limit it is given: a picture that
// decodes to 64 MB of pixels draws within the shared limit, not within 32 MiB.
TEST(PictureDraw, MemoryLimitReachesTheProgram) {
  std::string picture = bilevel_png(4000, 4000);
  Limits limits;
  // The small box limits the result, not the decoding, which still has to go through 4000 x 4000
  // pixels.
  auto drawn = draw(picture, {100, 100}, 1, limits);
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  EXPECT_EQ(read_drawn(drawn.value())->pixel_width, 100);
  // This is 33,554,432 bytes, about half of what the decoded pixels take at four bytes each, so
  // the picture cannot fit whatever else the program holds.
  limits.memory_bytes = size_t{32} << 20;
  auto refused = draw(picture, {100, 100}, 1, limits);
  ASSERT_FALSE(refused.ok());
  // The program says it went past a limit of its own.
  EXPECT_EQ(refused.error(), picture_queue::OVER_BUDGET);
}

// Stand-in programs through the seam: what the editor does with a program
// that overruns, floods, fails or writes nonsense. Each is given a bitmap,
// which a program of its own draws.
TEST(PictureDraw, ProgramMisbehaviour) {
  TempDir dir;
  const std::string& picture = RED_GIF;
  // A true answer is captured first, as the scripts below replay it. One of them prints it and
  // then exits with 3, which shows that a bad exit status outweighs perfect output.
  auto real = draw(picture, {10, 10}, 1);
  ASSERT_TRUE(real.ok());
  write_text(dir.file("real.out"), real.value());
  Limits limits;
  // The backstop of 300 ms is far below the 30 seconds the scripts sleep, so a case ends by the
  // backstop and not by the script finishing.
  limits.backstop_ms = 300;
  limits.max_pixels = 1000;
  struct Case {
    const char* name;
    std::string script;  // body of a shell script
    std::string reason;  // empty: draws
  };
  // A sleep started in the background inherits the script's output and would hold it open for 30
  // seconds if only the shell were ended. Closed output is likewise not taken for the end of the
  // program. The oversized bitmap is just a PNG header: its side bytes 0 0 1 0 mean 256, and 256 x
  // 256 is 65,536 pixels against a cap of 1000.
  const Case cases[] = {
      {"runs past the backstop", "exec sleep 30", std::string(picture_queue::BACKSTOP)},
      {"starts a process that runs past it", "sleep 30 & exec sleep 30", std::string(picture_queue::BACKSTOP)},
      {"closes its output and keeps running", "exec >&-; exec sleep 30", std::string(picture_queue::BACKSTOP)},
      {"writes without end", "exec cat /dev/zero", std::string(picture_queue::TOO_MUCH_OUTPUT)},
      {"exits non-zero", "cat " + dir.file("real.out") + "; exit 3", std::string(picture_queue::FAILED)},
      {"says it ran past a limit", "exit " + std::to_string(picture::PAST_LIMIT), std::string(picture_queue::OVER_BUDGET)},
      {"is killed before its processor time is spent", "kill -9 $$", std::string(picture_queue::FAILED)},
      {"writes no header", "printf 'hello\\n'", std::string(picture_queue::BAD_OUTPUT)},
      {"writes a header but no PNG", R"(printf '{"width":1,"height":1}\nGIF89a')", std::string(picture_queue::BAD_OUTPUT)},
      {"writes a bitmap over the caps",
       R"(printf '{"width":1,"height":1}\n\211PNG\r\n\032\n\0\0\0\015IHDR\0\0\1\0\0\0\1\0')", std::string(picture_queue::BAD_OUTPUT)},
      {"writes what the program writes", "cat " + dir.file("real.out"), ""},
      // The picture arrives on standard input, the box and scale as arguments.
      {"reads its input and arguments", R"(printf '{"width":%s,"height":%s}\n' "$1" "$3"; cat)", ""},
  };
  for (const Case& c : cases) {
    std::string program = dir.file("stand-in");
    write_text(program, "#!/bin/sh\n" + c.script + "\n");
    // The script has to be executable, or the case would end as a program that could not be
    // started.
    chmod(program.c_str(), 0755);
    // Counted before the case's queue exists and again after draw() has destroyed it, so the pipes
    // to the program must be closed by then.
    int descriptors = open_descriptors();
    // This script passes its input on behind a header of its own, so the input must already be a
    // PNG. It is taken from the true answer by cutting after the first line feed, which ends the
    // JSON line; line feeds further on belong to the PNG.
    std::string input = c.name == std::string("reads its input and arguments") ? real.value().substr(real.value().find('\n') + 1) : picture;
    // The box sides and the scale are three different numbers, so that an argument in the wrong
    // place shows: the script prints the first and third, giving 12.5 and 1.5.
    auto out = draw(input, {12.5, 7}, 1.5, limits, program);
    EXPECT_EQ(out.ok() ? "" : out.error(), c.reason) << c.name;
    // Nothing left behind: no child to reap, no descriptor open.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << c.name;
    EXPECT_EQ(open_descriptors(), descriptors) << c.name;
    if (c.name == std::string("reads its input and arguments") && out.ok())
      EXPECT_EQ(out.value(), "{\"width\":12.5,\"height\":1.5}\n" + input);
  }
  // A program that cannot be run has a reason of its own, apart from one that ran and failed.
  EXPECT_EQ(draw(picture, {10, 10}, 1, limits, dir.file("missing")).error(), picture_queue::NOT_STARTED);
}

// A request is one line of JSON, a line feed, and then the picture's bytes. The bytes must be
// there for a plain drawing and must be missing when the line holds a web address or a
// cancellation.
TEST(PictureDraw, RequestShape) {
  const std::string header = R"({"id":"card-1_a","box":{"width":100,"height":50},"scale":2})";
  const std::string least = R"({"id":"a","box":{"width":1,"height":1},"scale":1})";
  // Ids enough for a line past a drawing's scan, or past a cancellation's.
  auto cancelling_past = [](size_t bytes) {
    // Adds one id at a time until the line is longer than asked for, so it overshoots by one id at
    // most. The running number keeps the ids different.
    json ids = json::array();
    while (json{{"cancel", ids}}.dump().size() <= bytes) ids.push_back("card-" + std::to_string(ids.size()) + std::string(20, 'x'));
    return json{{"cancel", ids}}.dump();
  };
  // This line is too long for a drawing's header but must be accepted, because a cancellation is
  // scanned further; the next one goes past that longer scan too.
  const std::string many_ids = cancelling_past(picture_limits::HEADER_SCAN_BYTES);
  const std::string too_many_ids = cancelling_past(picture_limits::CANCEL_SCAN_BYTES);
  // Spaces after the object are still valid JSON, so they can fill the line until its line feed is
  // the last byte scanned. Were the scan 100 bytes, the 49 of `least` would get 50 spaces and the
  // line feed would be the hundredth; one more space puts it out of reach.
  const std::string padded = least + std::string(picture_limits::HEADER_SCAN_BYTES - 1 - least.size(), ' ');
  // A drawing of a 1x1 box at scale 1 with one more field, or with its box or scale.
  auto sized = [](double side, double scale) {
    return json{{"id", "a"}, {"box", {{"width", side}, {"height", 1}}}, {"scale", scale}}.dump() + "\nx";
  };
  auto with = [](const std::string& field) { return R"({"id":"a","box":{"width":1,"height":1},"scale":1,)" + field + "}\nx"; };
  const std::string most_priority = std::to_string(picture_limits::MAX_PRIORITY);
  const std::string past_priority = std::to_string(picture_limits::MAX_PRIORITY + 1);
  struct Case {
    const char* name;
    std::string body;
    bool accepted;
  };
  // Most refusals differ from an accepted request in one respect, so a failing name points at the
  // rule concerned. In the raw strings the escapes for NUL, line feed and C1 controls reach the
  // parser as written, and the characters exist only after the JSON is decoded: the address has to
  // be checked then.
  const Case cases[] = {
      {"well formed", header + "\nbytes", true},
      {"with a web address", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"url":"https://example.com/a.png"})" "\n", true},
      {"largest box and scale", sized(picture_limits::MAX_BOX_SIDE, picture_limits::MAX_SCALE), true},
      {"line feed at the last byte scanned", padded + "\nx", true},
      {"line feed past the bytes scanned", padded + " \nx", false},
      {"no line feed", header, false},
      {"empty", "", false},
      {"header not JSON", "box\nx", false},
      {"header not an object", "[1]\nx", false},
      {"no box", R"({"id":"a","scale":1})" "\nx", false},
      {"box not an object", R"({"id":"a","box":[1,1],"scale":1})" "\nx", false},
      {"box side zero", R"({"id":"a","box":{"width":0,"height":1},"scale":1})" "\nx", false},
      {"box side negative", R"({"id":"a","box":{"width":1,"height":-1},"scale":1})" "\nx", false},
      {"box side too large", sized(picture_limits::MAX_BOX_SIDE + 1, 1), false},
      {"box side as text", R"({"id":"a","box":{"width":"1","height":1},"scale":1})" "\nx", false},
      {"no scale", R"({"id":"a","box":{"width":1,"height":1}})" "\nx", false},
      {"scale zero", R"({"id":"a","box":{"width":1,"height":1},"scale":0})" "\nx", false},
      {"scale too large", sized(1, picture_limits::MAX_SCALE + 0.5), false},
      {"scale overflowing", R"({"id":"a","box":{"width":1,"height":1},"scale":1e999})" "\nx", false},
      {"no bytes", header + "\n", false},
      {"address and bytes", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"url":"https://example.com/"})" "\nx", false},
      {"address not text", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"url":5})" "\n", false},
      {"NUL in the address", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"url":"https://a/\u0000"})" "\n", false},
      {"line feed in the address", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"url":"https://a/\nb"})" "\n", false},
      {"C1 control in the address", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"url":"https://a/\u0085"})" "\n", false},
      {"no id", R"({"box":{"width":1,"height":1},"scale":1})" "\nx", false},
      {"longest id", R"({"id":")" + std::string(picture_limits::MAX_ID_BYTES, 'z') + R"(","box":{"width":1,"height":1},"scale":1})" "\nx", true},
      {"id too long", R"({"id":")" + std::string(picture_limits::MAX_ID_BYTES + 1, 'z') + R"(","box":{"width":1,"height":1},"scale":1})" "\nx", false},
      {"empty id", R"({"id":"","box":{"width":1,"height":1},"scale":1})" "\nx", false},
      {"id with a slash", R"({"id":"a/b","box":{"width":1,"height":1},"scale":1})" "\nx", false},
      {"id not text", R"({"id":1,"box":{"width":1,"height":1},"scale":1})" "\nx", false},
      {"first try", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"budget":"first"})" "\nx", true},
      {"full budget", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"budget":"full"})" "\nx", true},
      {"another budget", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"budget":"half"})" "\nx", false},
      {"last priority", with(R"("priority":)" + most_priority), true},
      {"priority past the last", with(R"("priority":)" + past_priority), false},
      {"priority negative", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"priority":-1})" "\nx", false},
      {"priority a fraction", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"priority":1.5})" "\nx", false},
      {"priority as text", R"({"id":"a","box":{"width":1,"height":1},"scale":1,"priority":"1"})" "\nx", false},
      {"cancellation", R"({"cancel":["a","b-2"]})" "\n", true},
      {"cancellation of none", R"({"cancel":[]})" "\n", true},
      {"cancellation of many, past a drawing's header", many_ids + "\n", true},
      {"cancellation past the bytes scanned", too_many_ids + "\n", false},
      {"cancellation with bytes", R"({"cancel":["a"]})" "\nx", false},
      {"cancellation not a list", R"({"cancel":"a"})" "\n", false},
      {"cancellation of a bad id", R"({"cancel":["a","a b"]})" "\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_draw::parse_request(c.body).has_value(), c.accepted) << c.name;
    if (!c.accepted) {
      // A refused body is sent through the command as well, which must answer with the one fixed
      // code whatever was wrong with it.
      CommandHarness commands;
      EXPECT_EQ(commands.call_raw("draw_picture", c.body).error, picture_draw::INVALID) << c.name;
    }
  }
  auto request = picture_draw::parse_request(header + "\nbytes");
  EXPECT_EQ(request->box.width, 100);
  EXPECT_EQ(request->box.height, 50);
  EXPECT_EQ(request->scale, 2);
  EXPECT_EQ(request->bytes, "bytes");
  EXPECT_EQ(request->id, "card-1_a");
  // The header names no budget, priority or cancellation, so these three lines fix the defaults:
  // the full budget, priority 0 and an empty optional.
  EXPECT_EQ(request->budget, picture_queue::Budget::Full);
  EXPECT_EQ(request->priority, 0);
  EXPECT_FALSE(request->cancel);
  auto first = picture_draw::parse_request(R"({"id":"a","box":{"width":1,"height":1},"scale":1,"budget":"first","priority":3})" "\nx");
  EXPECT_EQ(first->budget, picture_queue::Budget::First);
  EXPECT_EQ(first->priority, 3);
  auto cancel = picture_draw::parse_request(R"({"cancel":["a","b-2"]})" "\n");
  EXPECT_EQ(cancel->cancel, (std::vector<std::string>{"a", "b-2"}));

  // The limit applies to the picture's bytes alone. The header and its line feed come on top, so
  // this body is longer than the limit and still accepted, while one more picture byte is refused.
  std::string largest = header + "\n" + std::string(picture_limits::MAX_FILE_BYTES, 'x');
  EXPECT_TRUE(picture_draw::parse_request(largest));
  EXPECT_FALSE(picture_draw::parse_request(largest + "x"));
}

TEST(PictureDraw, CommandAnswersTheDrawingOrOneFailure) {
  CommandHarness commands;
  const std::string header = R"({"id":"a","box":{"width":100,"height":100},"scale":1})";
  Reply drawn = call_async(commands, "draw_picture", header + "\n" + svg(R"(width="20" height="10")"));
  ASSERT_EQ(drawn.kind, Reply::Kind::Bytes) << drawn.error;
  EXPECT_EQ(read_drawn(drawn.bytes)->pixel_width, 20);
  // The queue's different reasons are not passed on: whoever calls the command gets the same code
  // for any drawing that fails here or, further below, for a page that is not found.
  Reply failed = call_async(commands, "draw_picture", header + "\nnot a picture");
  EXPECT_EQ(failed.error, picture_draw::UNABLE);
}

TEST(PictureDraw, OutputLimitHoldsTheLargestIncompressibleBitmap) {
  Limits limits;
  // The most pixels in the most rows, each row a filter byte more.
  auto side = static_cast<size_t>(limits.max_side);
  // Four bytes a pixel plus one a row make the tallest shape the costliest for the same area. With
  // a side of 100 and 2500 pixels, 100 rows of 25 take 100 x 101 = 10,100 bytes, whereas 50 x 50
  // takes 50 x 201 = 10,050.
  size_t rows = side * (1 + 4 * std::min(side, limits.max_pixels / side));
  // Stored deflate blocks of at most 64 KiB and 8 KiB data chunks, each a few bytes more.
  size_t png = 8 + 25 + 12 + rows + rows / 65535 * 5 + 6 + rows / 8192 * 12;
  EXPECT_GE(picture_output::limit(limits), 256 + png);
}

TEST(PictureFetch, Answers) {
  const std::string picture = svg(R"(width="3" height="2")");
  // The path alone selects the answer, so a case is a pair of a path here and an expected reason
  // in the table below.
  LocalServer server([&](const std::string& path) -> LocalServer::Answer {
    if (path == "/picture.svg") return {http_answer("200 OK", picture, "Content-Type: image/svg+xml\r\n")};
    if (path == "/missing") return {http_answer("404 Not Found", "no")};
    if (path == "/error") return {http_answer("500 Internal Server Error", picture)};
    if (path == "/empty") return {http_answer("200 OK", "")};
    // One byte over the limit set below, and the next path is exactly at it, so the two together
    // fix where the limit lies.
    if (path == "/announced-large") return {http_answer("200 OK", std::string(1001, 'x'))};
    if (path == "/just-fits") return {http_answer("200 OK", std::string(1000, 'x'))};
    // With no Content-Length the body ends when the connection closes, so the client can find the
    // excess only by counting what it reads.
    if (path == "/unannounced-large") return {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x')};
    // Announces 100 bytes and sends 3, so the head arrives in time and the wait is for the body;
    // the next path sends nothing at all.
    if (path == "/slow") return {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc", true};
    if (path == "/silent") return {"", true};
    if (path == "/to-file") return {http_answer("302 Found", "", "Location: file:///etc/passwd\r\n")};
    if (path == "/to-credentials") return {http_answer("302 Found", "", "Location: http://user:pw@127.0.0.1/\r\n")};
    if (path.starts_with("/hops/")) {
      // The number follows the six characters of "/hops/" and counts down to 0, which leads to the
      // picture. A path with number n thus takes n + 1 redirections: /hops/1 takes the 2 allowed,
      // /hops/2 takes 3.
      int left = std::stoi(path.substr(6));
      std::string next = left == 0 ? "/picture.svg" : "/hops/" + std::to_string(left - 1);
      return {http_answer("302 Found", "", "Location: " + next + "\r\n")};
    }
    return {http_answer("400 Bad Request", "")};
  });
  Limits limits;
  limits.web_bytes = 1000;
  limits.web_time_ms = 500;
  limits.web_redirects = 2;
  struct Case {
    const char* name;
    std::string url;
    std::string reason;  // empty: fetched
  };
  // The rules for an address apply to a redirection's target as well: a file or an address with
  // credentials gives the same reason whether it is asked for directly or reached through the
  // server.
  const Case cases[] = {
      {"picture", server.url("/picture.svg"), ""},
      {"at the size limit", server.url("/just-fits"), ""},
      {"as many redirections as allowed", server.url("/hops/1"), ""},
      {"one redirection more", server.url("/hops/2"), std::string(picture_fetch::TOO_MANY_REDIRECTS)},
      {"not found", server.url("/missing"), std::string(picture_fetch::NOT_SUCCESSFUL)},
      {"server error with a body", server.url("/error"), std::string(picture_fetch::NOT_SUCCESSFUL)},
      {"empty", server.url("/empty"), std::string(picture_fetch::EMPTY)},
      {"announced too large", server.url("/announced-large"), std::string(picture_fetch::TOO_LARGE)},
      {"too large without announcing it", server.url("/unannounced-large"), std::string(picture_fetch::TOO_LARGE)},
      {"body slower than the limit", server.url("/slow"), std::string(picture_fetch::TIMED_OUT)},
      {"no answer within the limit", server.url("/silent"), std::string(picture_fetch::TIMED_OUT)},
      {"redirected to a file", server.url("/to-file"), std::string(picture_fetch::NOT_A_WEB_ADDRESS)},
      {"redirected to credentials", server.url("/to-credentials"), std::string(picture_fetch::NOT_A_WEB_ADDRESS)},
      {"credentials", "http://user:pw@127.0.0.1:1/a.png", std::string(picture_fetch::NOT_A_WEB_ADDRESS)},
      {"another scheme", "ftp://127.0.0.1/a.png", std::string(picture_fetch::NOT_A_WEB_ADDRESS)},
      {"a path", "/etc/passwd", std::string(picture_fetch::NOT_A_WEB_ADDRESS)},
      {"nothing listening", "http://127.0.0.1:1/a.png", std::string(picture_fetch::UNREACHABLE)},
  };
  for (const Case& c : cases) {
    auto body = fetch_now(c.url, limits);
    EXPECT_EQ(body.ok() ? "" : body.error(), c.reason) << c.name;
  }
  // A plain request: nothing of the user's goes with it.
  for (const std::string& head : server.requests()) {
    // Header names may be in any mixture of cases, so the request is lowered first. The names are
    // then looked for after a line feed, which finds them at the start of a line and not inside a
    // value or the path.
    std::string lower = head;
    // tolower is defined for values of an unsigned char, so a plain char, which may be negative,
    // has to be converted first.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(lower.starts_with("get ")) << head;
    for (const char* name : {"\ncookie:", "\nauthorization:", "\nreferer:"})
      EXPECT_EQ(lower.find(name), std::string::npos) << head;
  }
  // The table compares reasons only; this checks that the body arrives byte for byte.
  EXPECT_EQ(fetch_now(server.url("/picture.svg"), limits).value(), picture);
}

TEST(PictureFetch, CommandDrawsAWebPicture) {
  const std::string picture = svg(R"(width="30" height="20")", "#00f");
  LocalServer server([&](const std::string& path) -> LocalServer::Answer {
    if (path == "/picture.svg") return {http_answer("200 OK", picture)};
    return {http_answer("404 Not Found", "")};
  });
  CommandHarness commands;
  auto request = [&](const std::string& path) {
    // Nothing follows the line feed, because the picture's bytes are to come from the address.
    return json{{"id", "web"}, {"box", {{"width", 100}, {"height", 100}}}, {"scale", 2}, {"url", server.url(path)}}.dump() + "\n";
  };
  Reply drawn = call_async(commands, "draw_picture", request("/picture.svg"));
  ASSERT_EQ(drawn.kind, Reply::Kind::Bytes) << drawn.error;
  auto read = read_drawn(drawn.bytes);
  EXPECT_EQ(read->width, 30);
  // The picture is 30 wide and fits the box, so scale 2 gives 60 pixels; the blue centre shows
  // that the fetched bytes were the ones drawn.
  EXPECT_EQ(read->pixel_width, 60);
  EXPECT_EQ(read->centre, BLUE);
  EXPECT_EQ(call_async(commands, "draw_picture", request("/missing")).error, picture_draw::UNABLE);
}
