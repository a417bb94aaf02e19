/*
 * Sends PNG export requests through the command layer with a fake save dialog and checks the
 * reply, what the dialog was shown and what ends up on disk. A request body is one line of JSON, a
 * line feed, then the raw image bytes. The tests follow that body in order: its shape and size are
 * checked first, then the dialog opens, then the chosen path is judged and written.
 */
#include "png_export.h"

#include <gtest/gtest.h>

#include "command_support.h"
#include "test_support.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace {

const std::string SIGNATURE(png_export::PNG_SIGNATURE);
// The explicit length keeps the two NULs, which would otherwise end the string early. Beyond the
// signature these bytes are no real PNG, so the exporter must not decode them.
const std::string IMAGE = SIGNATURE + std::string("IHDR\0\0\xff", 7);
const std::string INVALID = "Invalid PNG export data.";

struct Commands : CommandHarness {
  Commands() : CommandHarness(FakeDialogs::Expect::Save) {}

  Reply call(std::string body) { return call_raw("save_canvas_png", std::move(body)); }
  // Exports IMAGE with the dialog answering `chosen`.
  Reply save(const std::string& chosen, const std::string& language = "en") {
    // The answer has to be in place before the call, which opens the dialog and uses it.
    dialogs.answer = chosen;
    // dump() escapes line feeds inside strings, so the first raw one is always the separator
    // before the image.
    return call(json{{"filename", "diagram"}, {"language", language}}.dump() + "\n" + IMAGE);
  }
};

}  // namespace

TEST(PngExportBody, ShapeChecksBeforeAnyDialog) {
  const std::string header = R"({"filename":"diagram"})";
  struct Case {
    std::string name;
    std::string body;
    bool accepted;
  };
  // The object is 16 characters long, so 1007 spaces bring it to 1023 and the line feed lands at
  // offset 1023, the last one accepted. One more space moves it to 1024, which is refused.
  const std::string padded_1023 = R"({"filename":"d"})" + std::string(1023 - 16, ' ');
  const Case cases[] = {
      {"well formed", header + "\n" + IMAGE, true},
      {"signature alone", header + "\n" + SIGNATURE, true},
      {"extra keys", R"({"filename":"d","language":7,"x":[1]})" "\n" + IMAGE, true},
      {"line feed at 1023", padded_1023 + "\n" + IMAGE, true},
      {"line feed at 1024", padded_1023 + " \n" + IMAGE, false},
      {"no line feed", header, false},
      {"empty", "", false},
      {"JSON arguments", R"({"filename":"d","data":"iVBORw0KGgo="})", false},
      {"header not JSON", "filename\n" + IMAGE, false},
      {"trailing text after the header", header + " x\n" + IMAGE, false},
      {"header not UTF-8", "{\"filename\":\"d\xff\"}\n" + IMAGE, false},
      {"filename not text", R"({"filename":5})" "\n" + IMAGE, false},
      {"NUL in the filename", R"({"filename":"d\u0000.sh"})" "\n" + IMAGE, false},
      {"lone surrogate in the filename", R"({"filename":"d\ud83d"})" "\n" + IMAGE, false},
      {"header not an object", R"(["filename"])" "\n" + IMAGE, false},
      {"image too short", header + "\n" + SIGNATURE.substr(0, 7), false},
      {"wrong signature", header + "\n" + "\x89PNG\r\n\x1a\r" + "data", false},
  };
  for (const Case& c : cases) {
    // A new harness for each case, so the count of dialogs shown belongs to that case alone.
    Commands commands;
    Reply r = commands.call(c.body);
    if (c.accepted) {
      EXPECT_EQ(r.value, json(false)) << c.name << ": " << r.error;  // the fake dialog cancels
      EXPECT_EQ(commands.dialogs.shown, 1) << c.name;
    } else {
      EXPECT_EQ(r.error, INVALID) << c.name;
      EXPECT_EQ(commands.dialogs.shown, 0) << c.name;
    }
  }
}

TEST(PngExportBody, SizeLimit) {
  std::string body = "{\"filename\":\"d\"}\n" + SIGNATURE;
  // Taking the signature off leaves the 17 bytes of the header line, so the image part is exactly
  // the maximum, signature included. The header does not count towards the limit, and one byte
  // more is refused.
  body.resize(body.size() - SIGNATURE.size() + png_export::MAX_PNG_BYTES, '\0');
  EXPECT_TRUE(png_export::parse_body(body));
  body.push_back('\0');
  EXPECT_FALSE(png_export::parse_body(body));
}

TEST(PngExport, DialogFollowsTheLanguage) {
  Commands c;
  // The language tag is matched by exact case: "zh-cn" falls back to English, while "zh-CN" below
  // gives the Chinese title.
  c.call(R"({"filename":"My canvas.png","language":"zh-cn"})" "\n" + IMAGE);
  EXPECT_EQ(c.dialogs.title, "Export PNG");
  EXPECT_EQ(c.dialogs.suggested, "My canvas.png");
  EXPECT_EQ(c.dialogs.filter.name, "PNG");
  EXPECT_EQ(c.dialogs.filter.extensions, std::vector<std::string>{"png"});
  c.call(R"({"filename":"x","language":"zh-CN"})" "\n" + IMAGE);
  EXPECT_EQ(c.dialogs.title, "导出 PNG");
}

TEST(PngExport, SavesWithThePngExtension) {
  TempDir dir;
  Commands c;
  EXPECT_EQ(c.save(dir.file("diagram")).value, json(true));
  EXPECT_EQ(read_text(dir.file("diagram.png")), IMAGE);

  // The appended name was never shown in the dialog: an existing file there is kept.
  write_text(dir.file("kept.png"), "old");
  EXPECT_EQ(c.save(dir.file("kept")).error, "File exists (os error 17)");
  EXPECT_EQ(read_text(dir.file("kept.png")), "old");

  // A chosen existing name was confirmed in the dialog and is replaced.
  write_text(dir.file("old.PNG"), "old");
  // The extension is matched in either case, so "old.PNG" is kept as it is and gets no second
  // ".png".
  EXPECT_EQ(c.save(dir.file("old.PNG")).value, json(true));
  EXPECT_EQ(read_text(dir.file("old.PNG")), IMAGE);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"diagram.png", "kept.png", "old.PNG"}));
}

TEST(PngExport, Refusals) {
  TempDir dir;
  Commands c;
  std::filesystem::create_directory(dir.file("folder.png"));
  write_text(dir.file("folder.png/inside"), "x");
  struct Case {
    std::string chosen, language, expected;
  };
  // A name ending in a bare dot is refused, unlike one with no dot, which gets ".png" appended.
  // "/" holds no file name and gives the invalid data error although the body is well formed. The
  // folder passes the extension check and fails only when the file is put in place.
  const Case cases[] = {
      {dir.file("diagram.jpg"), "en", "Use a .png file extension."},
      {dir.file("diagram."), "en", "Use a .png file extension."},
      {dir.file("diagram.jpg"), "zh-CN", "请使用 .png 文件扩展名。"},
      {dir.file("diagram.jpg"), "zh-cn", "Use a .png file extension."},
      {"/", "en", INVALID},
      {dir.file("folder.png"), "en", "Is a directory (os error 21)"},
  };
  for (const Case& k : cases) EXPECT_EQ(c.save(k.chosen, k.language).error, k.expected) << k.chosen;

  std::string missing = c.save(dir.file("nope/x.png")).error;
  // Only the start is compared, as the rest of the temporary name is not fixed here. The path
  // shows that the temporary file is made in the target's own folder.
  EXPECT_TRUE(
      missing.starts_with("No such file or directory (os error 2) at path \"" + dir.path() + "/nope/.kelvaris-tmp-"))
      << missing;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"folder.png"});  // no temporary file left behind
}
