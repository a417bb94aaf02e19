#include "media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "command_support.h"
#include "link_url.h"
#include "picture_limits.h"
#include "test_support.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace {

struct Commands : CommandHarness {
  Commands() : CommandHarness(FakeDialogs::Expect::Open) {}
};

// A fake system opener first on PATH that logs its arguments, one per line
// after their count; PATH is restored afterwards.
class FakeOpener {
 public:
  // The test for null is needed because a std::string cannot be built from the null pointer getenv
  // returns for an unset variable.
  FakeOpener() : old_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    exits_with(0);
    setenv("PATH", (bin_.path() + ":" + old_path_).c_str(), 1);
  }
  // This body runs before bin_ is destroyed, so PATH stops naming the folder while the folder
  // object still exists.
  ~FakeOpener() { setenv("PATH", old_path_.c_str(), 1); }

  // Can be called again to change the exit status. The log is a separate file that the script only
  // appends to, so earlier records survive.
  void exits_with(int status) {
    std::string script = bin_.file("xdg-open");
    // printf repeats its format for each argument, so a run with the single argument u logs
    // "1\nu\n". A target split into words would show as a higher count. The log path sits in
    // single quotes and must not contain one.
    write_text(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + log() + "'\nexit " +
                           std::to_string(status) + "\n");
    chmod(script.c_str(), 0755);
  }
  std::string log() const { return bin_.file("log"); }
  // What the opener received, or "" when it never ran.
  std::string received() const { return std::filesystem::exists(log()) ? read_text(log()) : ""; }

 private:
  TempDir bin_;
  std::string old_path_;
};

// Messages are compared whole, so a change of wording in the commands has to be made here too.
const std::string INVALID = "本地路径无效。";
const std::string NEEDS_PROJECT = "相对路径需要已打开或已保存的本地项目。";
const std::string LINK_TYPE = "这个链接类型无法打开。";
const std::string BLOCKED = "链接不能直接运行程序、脚本或快捷方式。";

}  // namespace

TEST(LinkUrl, SchemeTellsUrlsFromPaths) {
  // Leading spaces are skipped and letters lowered. A scheme must start with a letter, and a slash
  // or space before the colon rules it out. A Windows path yields "c", so it counts as a URL with
  // a one-letter scheme.
  const std::pair<std::string, std::string> cases[] = {
      {"https://x.org", "https"}, {"  MailTo:a@b.c", "mailto"}, {"C:\\Users\\x.txt", "c"},
      {"file:///x", "file"},      {"a+b-c.d:x", "a+b-c.d"},     {"/home/x:y", ""},
      {"notes.txt", ""},          {"my file:x", ""},            {"1a:b", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(link_url::scheme(text).value_or(""), expected) << text;
}

TEST(LinkUrl, WebLinksAreReserialisedFromTheirParts) {
  struct Case {
    std::string text;
    std::string normalised;  // "" when it does not parse
    bool credentials;
  };
  const Case cases[] = {
      {"HTTPS://Example.COM:443/a/./b/../c?q=1 2#f g", "https://example.com/a/c?q=1%202#f%20g", false},
      {"http://x.org:80", "http://x.org/", false},
      {"https://x.org:8443/%7Ea/ü", "https://x.org:8443/%7Ea/%C3%BC", false},
      {"https:x.org/p", "https://x.org/p", false},
      {"https://[::1]:8080/p", "https://[::1]:8080/p", false},
      {"https://@x.org", "https://x.org/", false},
      {"https://user@x.org", "https://x.org/", true},
      {"https://:secret@x.org", "https://x.org/", true},
      {"https://good.org@evil.org/", "https://evil.org/", true},
      // A backslash ends the authority as it does in browsers: no credentials, "@" lands in the path.
      {"https://good.org\\@evil.org", "https://good.org/@evil.org", false},
      {"https://", "", false},
      {"https://user@", "", false},
      {"https://ex ample.org", "", false},
      {"https://x.org:99999", "", false},
      {"https://x.org:8a", "", false},
      {"https://%00x.org", "", false},
  };
  for (const Case& c : cases) {
    auto link = link_url::parse_web(c.text);
    EXPECT_EQ(link ? link->text : "", c.normalised) << c.text;
    if (link) EXPECT_EQ(link->has_credentials, c.credentials) << c.text;
  }
  EXPECT_EQ(link_url::normalise_opaque("MAILTO:a@b.c?subject=hi there"), "mailto:a@b.c?subject=hi%20there");
}

TEST(MediaLocalPath, Rules) {
  struct Case {
    std::string text;
    std::optional<std::string> project;
    std::string expected;  // the path, or the error text
  };
  // Plain paths keep their dot segments, while file URLs are decoded, lose query and fragment, and
  // have dots resolved. Relative text joins the project file's folder, so the project must be
  // absolute and have a parent. The explicit lengths 19 and 17 keep the embedded NUL, which would
  // otherwise end the string. "\x85" "b.png" is split because b would be read as another hex
  // digit.
  const Case cases[] = {
      {"/a/./b c.png", std::nullopt, "/a/./b c.png"},
      {"FILE:///tmp/a%20b.png?x=1#y", std::nullopt, "/tmp/a b.png"},
      {"file://LOCALHOST/x/../y.png", std::nullopt, "/y.png"},
      {"file:/x%2Fy", std::nullopt, "/x/y"},
      {"file:relative.png", std::nullopt, "/relative.png"},
      {"file://server/share/x.png", std::nullopt, "文件链接无效。"},
      {"file:///x%00.png", std::nullopt, "文件链接无效。"},
      {"img/a.png", "/p/q/proj.kelvaris", "/p/q/img/a.png"},
      {"../a.png", "/p/q/proj.kelvaris", "/p/q/../a.png"},
      {"a.png", "/proj.kelvaris", "/a.png"},
      {"a.png", std::nullopt, NEEDS_PROJECT},
      {"a.png", "proj.kelvaris", NEEDS_PROJECT},
      {"a.png", "/", NEEDS_PROJECT},
      {"", std::nullopt, INVALID},
      {"a\tb.png", "/p/proj.kelvaris", INVALID},
      {"a\xC2\x85" "b.png", "/p/proj.kelvaris", INVALID},
      {"/a\x7f.png", std::nullopt, INVALID},
      {"\\\\.\\pipe\\x", "/p/proj.kelvaris", INVALID},
      // A NUL in the project path never reaches the path; an absolute text does not use it.
      {"a.png", std::string("/p\0/q/proj.kelvaris", 19), INVALID},
      {"a.png", std::string("/p/proj\0.kelvaris", 17), INVALID},
      {"/b.png", std::string("/p\0/proj.kelvaris", 17), "/b.png"},
  };
  for (const Case& c : cases) {
    auto path = media::local_path(c.text, c.project);
    EXPECT_EQ(path.ok() ? path.value() : path.error(), c.expected) << c.text;
  }
  // U+00A0 follows the C1 range and is an ordinary character.
  EXPECT_TRUE(media::local_path("/a\xC2\xA0.png", std::nullopt).ok());
}

TEST(MediaExtension, LastComponentLowerCased) {
  const std::pair<std::string, std::string> cases[] = {
      {"/x/a.PNG", "png"}, {"a.tar.Gz", "gz"}, {"/x.d/name", ""}, {".bashrc", ""},
      {"a.", ""},          {"/x/a.png/", "png"}, {"a.\xff", ""},   {"..", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(media::extension(path), expected) << path;
  // file_extension tells an empty extension (a trailing dot) from none at all (a leading dot
  // only); extension answers "" for both.
  EXPECT_EQ(media::file_extension("a.").value_or("none"), "");
  EXPECT_EQ(media::file_extension(".bashrc").value_or("none"), "none");
}

TEST(ReadImagePath, AnswersTheBytesOfAnImageFile) {
  TempDir dir;
  Commands c;
  // The length keeps the NUL and the two bytes after it. These seven bytes are no complete PNG, so
  // the command is shown to answer content without decoding it.
  const std::string bytes("\x89PNG\0\xff\x01", 7);
  write_text(dir.file("a b.PNG"), bytes);
  std::filesystem::create_directory(dir.file("img"));
  write_text(dir.file("img/c.gif"), "GIF89a");

  Reply url = c.call("read_image_path", {{"target", "File://" + dir.path() + "/a%20b.PNG"}});
  ASSERT_EQ(url.kind, Reply::Kind::Bytes) << url.error;
  EXPECT_EQ(url.bytes, bytes);
  // The project file itself is never created; only its folder matters for resolving the path.
  Reply relative = c.call("read_image_path", {{"target", "img/c.gif"}, {"projectPath", dir.file("p.kelvaris")}});
  EXPECT_EQ(relative.bytes, "GIF89a");
}

TEST(ReadImagePath, Refusals) {
  TempDir dir;
  Commands c;
  write_text(dir.file("notes"), "x");
  write_text(dir.file("notes.txt"), "x");
  std::filesystem::create_directory(dir.file("folder.png"));
  // A plain blocking open of a pipe with no writer would hang, so a regression here may show as a
  // stuck test rather than a failed one.
  ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  OwnedFd socket = bound_socket(dir.file("socket.png"));
  ASSERT_TRUE(socket);
  std::filesystem::create_symlink("/dev/null", dir.file("device.png"));
  write_text(dir.file("huge.png"), "\x89PNG");
  // One byte over the limit, so the row tests the exact boundary.
  ASSERT_EQ(truncate(dir.file("huge.png").c_str(), static_cast<off_t>(picture_limits::MAX_FILE_BYTES) + 1), 0);  // sparse
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("notes"), "本地图片格式不受支持。"},
      {dir.file("notes.txt"), "本地图片格式不受支持。"},
      {dir.file("folder.png"), "图片路径必须指向图片文件。"},
      {dir.file("pipe.png"), "图片路径必须指向图片文件。"},
      {dir.file("socket.png"), "图片路径必须指向图片文件。"},
      {dir.file("device.png"), "图片路径必须指向图片文件。"},
      {dir.file("missing.png"), "无法读取图片：No such file or directory (os error 2)"},
      {dir.file("notes/x.png"), "无法读取图片：Not a directory (os error 20)"},
      {dir.file("huge.png"), "无法读取图片：File too large (os error 27)"},
      {"x.png", NEEDS_PROJECT},
      {"file://host/x.png", "文件链接无效。"},
  };
  for (const auto& [target, expected] : cases) {
    Reply r = c.call("read_image_path", {{"target", target}});
    EXPECT_EQ(r.error, expected) << target;
  }
}

TEST(ChooseImagePath, DialogFollowsLanguageAndAnswersText) {
  Commands c;
  // The byte 0xff is not valid UTF-8 and cannot go into a JSON string, so the reply carries U+FFFD
  // (EF BF BD) in its place.
  c.dialogs.answer = "/pics/a\xff.png";
  // The language tag is matched with its case: "zh-cn" gets the English texts, "zh-CN" the Chinese
  // ones.
  Reply english = c.call("choose_image_path", {{"language", "zh-cn"}});
  EXPECT_EQ(english.value, json("/pics/a\xEF\xBF\xBD.png"));
  EXPECT_EQ(c.dialogs.title, "Choose image path");
  EXPECT_EQ(c.dialogs.filter.name, "Images");
  const std::vector<std::string> all = {"png", "jpg", "jpeg", "gif", "webp", "bmp", "avif", "svg", "ico"};
  EXPECT_EQ(c.dialogs.filter.extensions, all);

  // An empty answer stands for a cancelled dialog, which is a null value and not an error.
  c.dialogs.answer.reset();
  Reply cancelled = c.call("choose_image_path", {{"language", "zh-CN"}});
  EXPECT_EQ(cancelled.kind, Reply::Kind::Json);
  EXPECT_TRUE(cancelled.value.is_null());
  EXPECT_EQ(c.dialogs.title, "选择图片路径");
  EXPECT_EQ(c.dialogs.filter.name, "图片");
}

TEST(OpenCommentLink, WebAndMailLinksReachTheOpenerNormalised) {
  FakeOpener opener;
  Commands c;
  Reply r = c.call("open_comment_link", {{"target", "HTTPS://Example.org/a b"}});
  EXPECT_EQ(r.kind, Reply::Kind::Json) << r.error;
  EXPECT_EQ(c.call("open_comment_link", {{"target", "mailto:a@b.c"}}).kind, Reply::Kind::Json);
  // The log is read straight after the calls, so this relies on the command waiting for the opener
  // to finish.
  EXPECT_EQ(opener.received(), "1\nhttps://example.org/a%20b\n1\nmailto:a@b.c\n");
}

TEST(OpenCommentLink, RefusedLinkTypesNeverStartTheOpener) {
  FakeOpener opener;
  Commands c;
  const std::string cases[] = {
      "https://user@example.org/", "https://:pw@example.org/", "https://", "ftp://example.org/x",
      "javascript:alert(1)",       "C:\\Users\\x.txt",         "data:text/html,x",
  };
  for (const std::string& target : cases)
    EXPECT_EQ(c.call("open_comment_link", {{"target", target}}).error, LINK_TYPE) << target;
  EXPECT_EQ(opener.received(), "");
}

TEST(OpenCommentLink, LocalFilesAndFolders) {
  FakeOpener opener;
  TempDir dir;
  Commands c;
  const std::string project = dir.file("p.kelvaris");
  // Shell syntax in a name is just part of the one argument.
  write_text(dir.file("a;b $(touch x).txt"), "x");
  // A folder is opened even when its name ends like a program's.
  std::filesystem::create_directory(dir.file("tools.exe"));
  std::filesystem::create_symlink(dir.file("tools.exe"), dir.file("to-tools"));

  const std::string targets[] = {"a;b $(touch x).txt", "to-tools", "file://" + dir.path() + "/tools.exe"};
  for (const std::string& target : targets) {
    Reply r = c.call("open_comment_link", {{"target", target}, {"projectPath", project}});
    EXPECT_EQ(r.kind, Reply::Kind::Json) << target << ": " << r.error;
  }
  // The opener gets the resolved path, so the expected text must be resolved as well in case the
  // temporary folder is reached through a link. "to-tools" therefore arrives as tools.exe.
  std::string real = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(opener.received(),
            "1\n" + real + "/a;b $(touch x).txt\n1\n" + real + "/tools.exe\n1\n" + real + "/tools.exe\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
}

TEST(OpenCommentLink, ProgramsAndMissingFilesAreRefused) {
  FakeOpener opener;
  TempDir dir;
  Commands c;
  write_text(dir.file("install.SH"), "echo");
  write_text(dir.file("readme.txt"), "x");
  std::filesystem::create_symlink(dir.file("install.SH"), dir.file("harmless.txt"));
  write_text(dir.file("tool"), "#!/bin/sh\n");
  chmod(dir.file("tool").c_str(), 0755);
  write_text(dir.file("shared.txt"), "x");
  // Mode 0641 gives execute to others only, so asking whether the current user may run the file
  // could miss it.
  chmod(dir.file("shared.txt").c_str(), 0641);  // any execute bit counts
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("install.SH"), BLOCKED},
      {dir.file("harmless.txt"), BLOCKED},  // judged by the file it points to
      {dir.file("tool"), BLOCKED},
      {dir.file("shared.txt"), BLOCKED},
      {dir.file("missing.txt"), "无法定位链接文件：No such file or directory (os error 2)"},
      {dir.file("readme.txt/x"), "无法定位链接文件：Not a directory (os error 20)"},
      {"readme.txt", NEEDS_PROJECT},
      {"", INVALID},
  };
  for (const auto& [target, expected] : cases)
    EXPECT_EQ(c.call("open_comment_link", {{"target", target}}).error, expected) << target;
  EXPECT_EQ(opener.received(), "");
}

TEST(OpenCommentLink, OpenerFailures) {
  FakeOpener opener;
  Commands c;
  // A non-zero exit is reported as a failure even though the opener was started, which the log
  // then confirms.
  opener.exits_with(4);
  EXPECT_EQ(c.call("open_comment_link", {{"target", "https://example.org/"}}).error,
            "系统无法打开此链接，请检查默认程序设置。");
  EXPECT_EQ(opener.received(), "1\nhttps://example.org/\n");

  TempDir empty;
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string path = std::getenv("PATH");
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_EQ(c.call("open_comment_link", {{"target", "https://example.org/"}}).error,
            "系统无法打开此链接：No such file or directory (os error 2)");
  // Puts the fake opener's folder back; its destructor then restores the original PATH. A failed
  // EXPECT does not leave the test, so this line is still reached.
  setenv("PATH", path.c_str(), 1);
}
