// Local pictures on the drawing road: named by path, read by the editor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "command_support.h"
#include "media.h"
#include "picture_draw.h"
#include "picture_loop.h"
#include "picture_support.h"
#include "test_support.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace {

// A read's answer opens with one line of JSON. After the bytes line comes the file's content
// unchanged, while the draw line stands alone. The tests compare whole replies, so spacing and the
// closing newline count.
const std::string BYTES_LINE = "{\"kind\":\"bytes\"}\n";
const std::string DRAW_LINE = "{\"kind\":\"draw\"}\n";
// Written under both an .svg and a .png name below, so that the answer has to follow from the
// content and not the extension.
const std::string SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"/>)";

std::string read_request(const std::string& path, std::optional<std::string> project = std::nullopt) {
  // The dump escapes control characters, so a path holding a tab or NUL still travels in a
  // one-line header.
  json header = {{"id", "read"}, {"path", path}, {"read", true}};
  if (project) header["projectPath"] = *project;
  return header.dump() + "\n";
}

std::string draw_request(const std::string& path, std::optional<std::string> project = std::nullopt) {
  // The box is far larger than the 3 by 2 bitmap drawn below, which shows whether a small picture
  // keeps its own size.
  json header = {{"id", "draw"}, {"box", {{"width", 100}, {"height", 100}}}, {"scale", 1}, {"path", path}};
  if (project) header["projectPath"] = *project;
  return header.dump() + "\n";
}

// A file of `size` bytes opening with `head`, its rest a hole.
void sparse_file(const std::string& path, const std::string& head, off_t size) {
  // The head goes in first because truncate then only lengthens the file, the added part reading
  // as zeros. A size below the head's length would cut it instead.
  write_text(path, head);
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

}  // namespace

TEST(PictureFiles, PathRequestShape) {
  // The newline ending each header sits in an ordinary literal, since a raw string would keep the
  // backslash and the n as two characters.
  const std::string box = R"("box":{"width":1,"height":1},"scale":1)";
  struct Case {
    const char* name;
    std::string body;
    bool accepted;
  };
  // Each refused row differs from an accepted one in a single respect. An x after the newline is a
  // one-byte body, which a request naming a path may not carry.
  const Case cases[] = {
      {"drawing of a path", R"({"id":"a",)" + box + R"(,"path":"/p/a.svg"})" "\n", true},
      {"drawing of a relative path", R"({"id":"a",)" + box + R"(,"path":"a.svg","projectPath":"/p/x.kelvaris"})" "\n", true},
      {"read of a path", R"({"id":"a","path":"/p/a.png","read":true})" "\n", true},
      {"path and bytes", R"({"id":"a",)" + box + R"(,"path":"/p/a.svg"})" "\nx", false},
      {"path and address", R"({"id":"a",)" + box + R"(,"path":"/p/a.svg","url":"https://a/b.svg"})" "\n", false},
      {"read without a path", R"({"id":"a","url":"https://a/b.png","read":true})" "\n", false},
      {"read with bytes", R"({"id":"a","path":"/p/a.png","read":true})" "\nx", false},
      {"read not true", R"({"id":"a","path":"/p/a.png","read":1})" "\n", false},
      {"read without an id", R"({"path":"/p/a.png","read":true})" "\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_draw::parse_request(c.body).has_value(), c.accepted) << c.name;
  // The project path names a file, so its folder is the base: img/a.svg beside /p/x.kelvaris
  // becomes /p/img/a.svg.
  auto relative = picture_draw::parse_request(R"({"id":"a",)" + box + R"(,"path":"img/a.svg","projectPath":"/p/x.kelvaris"})" "\n");
  EXPECT_EQ(relative->path, "/p/img/a.svg");
  EXPECT_FALSE(relative->refusal);
}

// A path the editor will not read is refused as read_image_path refuses it,
// unread, whether drawn or read for the page.
TEST(PictureFiles, RefusedAsReadImagePathRefuses) {
  TempDir dir;
  // A folder with a picture's extension, so the name alone gives no ground for refusal.
  mkdir(dir.file("folder.png").c_str(), 0700);
  // One byte over the limit, behind a genuine PNG opening, which leaves size as the reason to
  // refuse.
  sparse_file(dir.file("huge.png"), bilevel_png(1, 1), static_cast<off_t>(picture_limits::MAX_FILE_BYTES) + 1);
  struct Case {
    const char* name;
    std::string target;
    std::optional<std::string> project;
  };
  // The explicit lengths, 8 and 15, keep what follows the embedded NUL; built from the bare
  // literal, the string would end there.
  const Case cases[] = {
      {"NUL in the path", dir.path() + std::string("/a\0b.png", 8), std::nullopt},
      {"control character", dir.path() + "/a\tb.png", std::nullopt},
      {"relative without a project", "a.png", std::nullopt},
      {"NUL in the project path", "a.png", dir.path() + std::string("/p\0q/x.kelvaris", 15)},
      {"not a picture's extension", dir.file("a.txt"), std::nullopt},
      {"missing", dir.file("missing.png"), std::nullopt},
      {"a folder", dir.file("folder.png"), std::nullopt},
      {"past what may be read", dir.file("huge.png"), std::nullopt},
  };
  CommandHarness commands;
  for (const Case& c : cases) {
    // The expected wording is taken from the live command, so the two roads cannot drift apart
    // unnoticed.
    json args = {{"target", c.target}};
    if (c.project) args["projectPath"] = *c.project;
    Reply expected = commands.call("read_image_path", args);
    ASSERT_EQ(expected.kind, Reply::Kind::Error) << c.name;
    // That command's arguments may hold no NUL at all; the path's own check says the same.
    if (expected.error.starts_with("invalid args")) expected.error = "本地路径无效。";
    EXPECT_EQ(call_async(commands, "draw_picture", read_request(c.target, c.project)).error, expected.error) << c.name;
    // For a drawing only the failure is checked here, not its wording.
    Reply drawn = call_async(commands, "draw_picture", draw_request(c.target, c.project));
    EXPECT_EQ(drawn.kind, Reply::Kind::Error) << c.name;
  }
  // Past the bound a drawing fails too.
  EXPECT_EQ(call_async(commands, "draw_picture", draw_request(dir.file("huge.png"))).error, picture_draw::UNABLE);
}

// The page is given a file's bytes only when they are a bitmap it may decode
// itself; anything else the editor draws from the file.
TEST(PictureFiles, ReadAnswersSmallBitmapsAndElseDraw) {
  TempDir dir;
  // The project file itself is never created; only its folder matters for resolving img/small.png.
  const std::string project = dir.file("p.kelvaris");
  const std::string png = bilevel_png(3, 2);
  mkdir(dir.file("img").c_str(), 0700);
  write_text(dir.file("img/small.png"), png);
  write_text(dir.file("named.png"), SVG);
  // The same 3 by 2 bitmap, one byte over what may be passed on directly, so the file's length
  // decides and not the picture's dimensions.
  sparse_file(dir.file("padded.png"), png, static_cast<off_t>(picture_limits::Limits{}.direct_bytes) + 1);
  write_text(dir.file("drawing.svg"), SVG);
  CommandHarness commands;
  EXPECT_EQ(call_async(commands, "draw_picture", read_request("img/small.png", project)).bytes, BYTES_LINE + png);
  struct Case {
    const char* name;
    std::string file;
  };
  for (const Case& c : {Case{"an SVG", "drawing.svg"}, Case{"an SVG named as a PNG", "named.png"},
                        Case{"a small PNG followed by more bytes than the page may have", "padded.png"}}) {
    Reply read = call_async(commands, "draw_picture", read_request(dir.file(c.file)));
    ASSERT_EQ(read.kind, Reply::Kind::Bytes) << c.name << ": " << read.error;
    EXPECT_EQ(read.bytes, DRAW_LINE) << c.name;
  }
  // Drawn from the file, relative to the project.
  Reply drawn = call_async(commands, "draw_picture", draw_request("img/small.png", project));
  // Stops here on an error reply, since the next line needs a decodable picture.
  ASSERT_EQ(drawn.kind, Reply::Kind::Bytes) << drawn.error;
  // Three is the bitmap's own width, not the 100 of the box.
  EXPECT_EQ(read_drawn(drawn.bytes)->width, 3);
}
