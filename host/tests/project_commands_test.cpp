/*
 * Runs the commands that open and save projects as a caller would, by name with JSON arguments,
 * against a file dialog whose answer the test sets beforehand. A test checks the reply, either a
 * JSON value or an error text, and then what is left on disk, since a refused save must neither
 * change a file nor leave a new one. Where a path is answered it is the resolved one, so a later
 * save that uses it reaches a link's target and not the link.
 */
#include "project_commands.h"

#include <gtest/gtest.h>

#include "command_support.h"
#include "other_programs.h"
#include "test_support.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace {

// Both texts are accepted as projects and differ by the name key, so reading a file back tells
// whether a save replaced it or left it alone.
const std::string VALID = R"({"format":"kelvaris","version":1,"nodes":[]})";
const std::string OTHER = R"({"format":"kelvaris","version":1,"nodes":[],"name":"other"})";
// The UTF-8 byte order mark. Text that starts with it is accepted and has to come back with the
// mark still there.
const std::string BOM = "\xEF\xBB\xBF";

struct Commands : CommandHarness {
  // save_project_as of VALID with the dialog answering `chosen`.
  Reply save_as(const std::string& chosen, const std::string& contents = VALID) {
    // Set before the call, because the command asks the dialog while it runs. The file written
    // follows from this answer, not from the fixed suggested name below.
    dialogs.answer = chosen;
    return call("save_project_as", {{"contents", contents}, {"filename", "diagram"}});
  }
};

// Throws when the path does not exist, so call it once the file has been written. Expected paths
// go through it because the temporary folder may itself lie behind a link.
std::string real(const std::string& path) { return std::filesystem::canonical(path).string(); }

}  // namespace

TEST(OpenProject, DialogTextsFollowTheLanguage) {
  Commands c;
  // Opening offers both extensions, while saving offers kelvaris alone.
  const std::vector<std::string> both = {"kelvaris", "json"};
  struct Case {
    json args;
    std::string title, filter;
  };
  // The language is matched by exact spelling: "zh-cn" differs from "zh-CN" in case alone and gets
  // the English texts, as does a call without a language.
  const Case cases[] = {
      {json::object(), "Open project", "Kelvaris projects"},
      {{{"language", "zh-cn"}}, "Open project", "Kelvaris projects"},
      {{{"language", "zh-CN"}}, "打开项目", "Kelvaris 项目"},
  };
  for (const Case& k : cases) {
    Reply r = c.call("open_project", k.args);
    EXPECT_TRUE(r.kind == Reply::Kind::Json && r.value.is_null()) << "a cancelled dialog answers null";
    EXPECT_EQ(c.dialogs.title, k.title);
    EXPECT_EQ(c.dialogs.filter.name, k.filter);
    EXPECT_EQ(c.dialogs.filter.extensions, both);
  }
}

TEST(OpenProject, AnswersCanonicalPathAndTextAsRead) {
  TempDir dir;
  Commands c;
  // Two marks, so that dropping even one of them would show in the contents.
  write_text(dir.file("real.json"), BOM + BOM + VALID);
  std::filesystem::create_symlink(dir.file("real.json"), dir.file("link.kelvaris"));
  // Both the "/./" and the link have to be resolved away: the answer names real.json, although
  // link.kelvaris was chosen.
  c.dialogs.answer = dir.path() + "/./link.kelvaris";
  Reply r = c.call("open_project", json::object());
  ASSERT_EQ(r.kind, Reply::Kind::Json) << r.error;
  EXPECT_EQ(r.value, (json{{"path", real(dir.file("real.json"))}, {"contents", BOM + BOM + VALID}}));

  // Saving to the answered path writes the link's target.
  ASSERT_EQ(c.call("save_project", {{"path", r.value["path"]}, {"contents", OTHER}}).kind, Reply::Kind::Json);
  EXPECT_EQ(read_text(dir.file("real.json")), OTHER);
  // Writing to the link's own path would put a plain file in its place; the link survives because
  // the save was given its target's path.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.kelvaris")));
}

TEST(OpenRecentProject, Refusals) {
  TempDir dir;
  Commands c;
  write_text(dir.file("bad.kelvaris"), "{");
  // The link itself exists but its target does not, so it is reported just like the missing file.
  std::filesystem::create_symlink(dir.file("gone"), dir.file("broken.kelvaris"));
  std::filesystem::create_directory(dir.file("folder.kelvaris"));
  // The byte 0xFF occurs nowhere in valid UTF-8. The project inside is valid and the link to it
  // has a plain name, which leaves the resolved path as the one reason to refuse.
  std::filesystem::create_directory(dir.file("\xff"));
  write_text(dir.file("\xff/p.kelvaris"), VALID);
  std::filesystem::create_symlink(dir.file("\xff/p.kelvaris"), dir.file("odd.kelvaris"));
  const std::pair<std::string, std::string> cases[] = {
      {"p.kelvaris", "项目路径必须为绝对路径。"},
      {"./p.kelvaris", "项目路径必须为绝对路径。"},
      {dir.file("missing.kelvaris"), "无法定位项目文件：No such file or directory (os error 2)"},
      {dir.file("broken.kelvaris"), "无法定位项目文件：No such file or directory (os error 2)"},
      {dir.file("bad.kelvaris"), "项目文件不是有效的 JSON。"},
      {dir.file("folder.kelvaris"), "无法读取项目：Is a directory (os error 21)"},
      // Resolves to a name that is not UTF-8, so no text could carry it back.
      {dir.file("odd.kelvaris"), "无法定位项目文件：path is not valid UTF-8"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(c.call("open_recent_project", {{"path", path}}).error, expected) << path;
}

// A pipe waits for a writer that may never come; the worker must not wait with
// it, or every file command after it would be refused as busy.
TEST(OpenProject, APipeOrDeviceIsRefusedAtOnceAndTheNextOpenWorks) {
  TempDir dir;
  Commands c;
  const std::string pipe = dir.file("pipe.kelvaris");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  write_text(dir.file("p.kelvaris"), VALID);
  const std::string not_a_project = "项目路径必须指向项目文件。";
  struct Case {
    std::string command, path;
  };
  const Case cases[] = {{"open_project", pipe}, {"open_recent_project", pipe}, {"open_recent_project", "/dev/null"}};
  for (const Case& k : cases) {
    // The file is named both in the dialog and in the arguments, so one loop serves the command
    // that asks and the one that is given a path.
    c.dialogs.answer = k.path;
    auto refused = answer_without_waiting([&] { return c.call(k.command, {{"path", k.path}}); },
                                          [&] { release_pipe(pipe); });
    // An empty result means that the call was still blocked, which is a different failure from a
    // wrong error text.
    ASSERT_TRUE(refused) << k.command << " " << k.path << ": still waiting for a writer";
    EXPECT_EQ(refused->error, not_a_project) << k.command << " " << k.path;

    c.dialogs.answer = dir.file("p.kelvaris");
    Reply opened = c.call(k.command, {{"path", dir.file("p.kelvaris")}});
    ASSERT_EQ(opened.kind, Reply::Kind::Json) << opened.error;
    EXPECT_EQ(opened.value.at("contents"), VALID);
  }
}

// Opening a pipe wakes the program waiting at its other end: a writer gets a
// reader that is gone at once, a reader the end of its input. The file
// commands refuse a pipe by its kind without ever opening it.
TEST(FileCommands, APipeWithAProgramAtItsOtherEndIsRefusedUnopened) {
  TempDir dir;
  Commands c;
  const std::string project = dir.file("pipe.kelvaris"), image = dir.file("pipe.png");
  ASSERT_EQ(mkfifo(project.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(image.c_str(), 0600), 0);
  const std::string not_a_project = "项目路径必须指向项目文件。", not_writable = "原项目路径不是可写文件。";
  struct Case {
    std::string command;
    json args;
    std::string pipe;
    int waiting_for;  // the open the program waits in: a writer's for a reader, a reader's for a writer
    std::string expected;
  };
  // Programs waiting to write face the commands that read, and programs waiting to read face the
  // two saves. Save as meets a pipe that already exists, so it gives the same refusal as a plain
  // save.
  const Case cases[] = {
      {"open_project", json::object(), project, O_WRONLY, not_a_project},
      {"open_recent_project", {{"path", project}}, project, O_WRONLY, not_a_project},
      {"save_project", {{"path", project}, {"contents", VALID}}, project, O_RDONLY, not_writable},
      {"save_project_as", {{"contents", VALID}, {"filename", "diagram"}}, project, O_RDONLY, not_writable},
      {"read_image_path", {{"target", image}}, image, O_WRONLY, "图片路径必须指向图片文件。"},
  };
  for (const Case& k : cases) {
    c.dialogs.answer = k.pipe;
    PipePeer program(k.pipe, k.waiting_for);
    // Without a program already waiting, the last check of this loop would prove nothing.
    ASSERT_TRUE(program.started()) << k.command << ": the program never waited at the pipe";
    auto refused = answer_without_waiting([&] { return c.call(k.command, k.args); }, [&] { release_pipe(k.pipe); });
    ASSERT_TRUE(refused) << k.command << ": still waiting at the pipe";
    EXPECT_EQ(refused->error, k.expected) << k.command;
    // A blocking open of one end of a pipe returns once the other end is opened, so a program that
    // still waits shows that the command did not open it.
    EXPECT_TRUE(program.waiting()) << k.command << ": opened the pipe, waking the program at its other end";
  }
}

TEST(SaveProject, GoesThroughWriteExisting) {
  TempDir dir;
  Commands c;
  // A plain save does not create a missing project, and the empty folder afterwards shows that no
  // temporary file stays behind either.
  EXPECT_EQ(c.call("save_project", {{"path", dir.file("new.kelvaris")}, {"contents", VALID}}).error,
            "无法写入原项目文件：No such file or directory (os error 2)");
  EXPECT_TRUE(dir.names().empty());
  write_text(dir.file("p.kelvaris"), VALID);
  // "[]" is well-formed JSON but no project, hence another message than for broken JSON; the old
  // text stays.
  EXPECT_EQ(c.call("save_project", {{"path", dir.file("p.kelvaris")}, {"contents", "[]"}}).error,
            "文件不是 Kelvaris 项目。");
  EXPECT_EQ(read_text(dir.file("p.kelvaris")), VALID);
}

TEST(SaveProjectAs, InvalidContentsRefusedBeforeTheDialog) {
  Commands c;
  // The folder does not exist, so a write attempt would give a file error. The JSON error and the
  // dialog count of zero show that the contents are checked first.
  EXPECT_EQ(c.save_as("/nowhere/x.kelvaris", "{").error, "项目文件不是有效的 JSON。");
  EXPECT_EQ(c.dialogs.shown, 0);
}

TEST(SaveProjectAs, DialogTextsAndCancel) {
  Commands c;
  // No answer was set, which counts as cancelling: the reply is null and not an error.
  Reply english = c.call("save_project_as", {{"contents", VALID}, {"filename", "My diagram.kelvaris"}});
  EXPECT_TRUE(english.kind == Reply::Kind::Json && english.value.is_null());
  EXPECT_EQ(c.dialogs.title, "Save as local project");
  EXPECT_EQ(c.dialogs.filter.name, "Kelvaris projects");
  EXPECT_EQ(c.dialogs.filter.extensions, std::vector<std::string>{"kelvaris"});
  EXPECT_EQ(c.dialogs.suggested, "My diagram.kelvaris");
  c.call("save_project_as", {{"contents", VALID}, {"filename", "x"}, {"language", "zh-CN"}});
  EXPECT_EQ(c.dialogs.title, "另存为本地项目");
  EXPECT_EQ(c.dialogs.filter.name, "Kelvaris 项目");
}

TEST(SaveProjectAs, ExtensionRules) {
  TempDir dir;
  Commands c;
  struct Case {
    std::string chosen, written;
  };
  // The extension is appended where the name has none. A final dot counts as an empty extension,
  // so "trailing." is kept, while the leading dot of ".hidden" starts a name and not an extension.
  const Case cases[] = {
      {"diagram", "diagram.kelvaris"},
      {"notes.json", "notes.json"},
      {"trailing.", "trailing."},
      {".hidden", ".hidden.kelvaris"},
  };
  for (const Case& k : cases) {
    Reply r = c.save_as(dir.file(k.chosen), BOM + VALID);
    ASSERT_EQ(r.kind, Reply::Kind::Json) << k.chosen << ": " << r.error;
    EXPECT_EQ(r.value, json(real(dir.file(k.written))));
    EXPECT_EQ(read_text(dir.file(k.written)), BOM + VALID);
  }
  // The appended name was never confirmed in the dialog: an existing file there is kept.
  EXPECT_EQ(c.save_as(dir.file("diagram"), OTHER).error, "同名项目已存在，请在保存对话框中明确选择该文件。");
  EXPECT_EQ(read_text(dir.file("diagram.kelvaris")), BOM + VALID);
}

TEST(SaveProjectAs, ChosenExistingFileIsSavedOver) {
  TempDir dir;
  Commands c;
  write_text(dir.file("real.kelvaris"), VALID);
  std::filesystem::create_symlink(dir.file("real.kelvaris"), dir.file("link.kelvaris"));
  Reply r = c.save_as(dir.file("link.kelvaris"), OTHER);
  // The reply names the link's target, which is also the file that was written.
  EXPECT_EQ(r.value, json(real(dir.file("real.kelvaris"))));
  EXPECT_EQ(read_text(dir.file("real.kelvaris")), OTHER);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.kelvaris")));

  std::filesystem::create_directory(dir.file("folder.kelvaris"));
  // Something exists at the chosen path, so the save goes the way of an existing project and fails
  // with that message.
  EXPECT_EQ(c.save_as(dir.file("folder.kelvaris")).error, "无法写入原项目文件：Is a directory (os error 21)");
}

TEST(SaveProjectAs, WriteFailuresLeaveNothingBehind) {
  TempDir dir;
  Commands c;
  std::string missing_parent = c.save_as(dir.file("nope/x.kelvaris")).error;
  // Only the beginning is compared because the message goes on to name a path.
  EXPECT_TRUE(missing_parent.starts_with("无法创建文件：No such file or directory (os error 2) at path ")) << missing_parent;
  // A dangling link: nothing readable is there, and the creating write never replaces it.
  std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling.kelvaris"));
  EXPECT_EQ(c.save_as(dir.file("dangling.kelvaris")).error, "无法另存为项目：File exists (os error 17)");
  // The link is the sole entry: no staged copy remains, and "gone" was not created through the
  // link.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"dangling.kelvaris"});
}

// A path the front end could not hold as text is refused before anything is
// written, instead of answering a mangled path it never wrote.
TEST(SaveProjectAs, NonUtf8PathsAreRefusedBeforeWriting) {
  TempDir dir;
  Commands c;
  std::filesystem::create_directory(dir.file("\xff"));
  std::filesystem::create_symlink(dir.file("\xff"), dir.file("plain"));
  write_text(dir.file("\xff/old.kelvaris"), VALID);
  const std::string cases[] = {
      dir.file("\xff/new.kelvaris"),   // the chosen name itself
      dir.file("plain/new.kelvaris"),  // a new file whose folder resolves to such a name
      dir.file("plain/old.kelvaris"),  // an existing file likewise
  };
  // Saving OTHER makes an unwanted write visible, because old.kelvaris holds VALID.
  for (const std::string& chosen : cases)
    EXPECT_EQ(c.save_as(chosen, OTHER).error, "无法另存为项目：path is not valid UTF-8") << chosen;
  std::vector<std::string> inside;
  // Lists the folder itself, so a new project or a leftover temporary file would show up beside
  // old.kelvaris.
  for (const auto& e : std::filesystem::directory_iterator(dir.file("\xff"))) inside.push_back(e.path().filename());
  EXPECT_EQ(inside, std::vector<std::string>{"old.kelvaris"});
  EXPECT_EQ(read_text(dir.file("\xff/old.kelvaris")), VALID);
}
