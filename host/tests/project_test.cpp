#include "project.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>

#include "command_support.h"
#include "file_io.h"
#include "other_programs.h"
#include "ready_support.h"
#include "test_support.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace {

const std::string VALID = R"({"format":"kelvaris","version":1,"nodes":[]})";
const std::string INVALID_JSON = "项目文件不是有效的 JSON。";
const std::string BOM = "\xEF\xBB\xBF";

std::string utf8_of(gunichar c) {
  char buffer[6];
  return std::string(buffer, g_unichar_to_utf8(c, buffer));
}

}  // namespace

TEST(ProjectValidate, JsonShape) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string deep_ok = R"({"format":"kelvaris","version":1,"x":)" + nested(file_io::MAX_JSON_DEPTH - 2) + "}";
  const std::string too_deep = R"({"format":"kelvaris","version":1,"x":)" + nested(file_io::MAX_JSON_DEPTH - 1) + "}";
  const Case cases[] = {
      {VALID, ""},
      {BOM + BOM + BOM + VALID, ""},
      {"  \n" + VALID + " \n\t", ""},
      {VALID + VALID, INVALID_JSON},
      {VALID + " x", INVALID_JSON},
      {VALID + std::string("\0garbage{[", 10), INVALID_JSON},
      {R"({"format":"kelvaris","version":1,"n":1e400})", INVALID_JSON},
      {"", INVALID_JSON},
      {"{", INVALID_JSON},
      {deep_ok, ""},
      {too_deep, INVALID_JSON},
      {std::string(100000, '['), INVALID_JSON},
      {R"({"format":"kelvaris","version":3})", "不支持的项目文件版本（文件 / 支持）：3 / 1"},
  };
  for (const Case& c : cases) {
    auto e = project::validate(c.text);
    EXPECT_EQ(e.value_or(""), c.expected) << c.text.substr(0, 80);
  }
}

TEST(ProjectRead, ReturnsTextUnchangedOrExplains) {
  TempDir dir;
  write_text(dir.file("a.kelvaris"), BOM + VALID);
  auto ok = project::read(dir.file("a.kelvaris"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), BOM + VALID);

  write_text(dir.file("bad.kelvaris"), "{\"format\":\"kelvaris\xff\"}");
  EXPECT_EQ(project::read(dir.file("bad.kelvaris")).error(), "无法读取项目：stream did not contain valid UTF-8");
  EXPECT_EQ(project::read(dir.file("missing")).error(), "无法读取项目：No such file or directory (os error 2)");
  EXPECT_EQ(project::read(dir.path()).error(), "无法读取项目：Is a directory (os error 21)");
  write_text(dir.file("v2.kelvaris"), R"({"format":"kelvaris","version":2})");
  EXPECT_EQ(project::read(dir.file("v2.kelvaris")).error(), "不支持的项目文件版本（文件 / 支持）：2 / 1");
}

TEST(ProjectWrite, ReplacesAtomicallyWithOwnerOnlyPermissions) {
  TempDir dir;
  std::string target = dir.file("p.kelvaris");
  write_text(target, "old");
  chmod(target.c_str(), 0644);
  ASSERT_FALSE(file_io::write(target, "new"));
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"p.kelvaris"});
}

TEST(ProjectWrite, FailuresLeaveNoTemporaryFile) {
  TempDir dir;
  // Missing folder: creation fails.
  auto missing = file_io::write(dir.file("nope/p.kelvaris"), "x");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->starts_with("无法创建文件：No such file or directory (os error 2) at path \""));
  // A folder in the target's place: the rename fails and the staged file is removed.
  std::filesystem::create_directory(dir.file("taken"));
  write_text(dir.file("taken/inner"), "keep");
  auto onto_dir = file_io::write(dir.file("taken"), "x");
  ASSERT_TRUE(onto_dir);
  EXPECT_TRUE(onto_dir->starts_with("无法保存项目：")) << *onto_dir;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
  EXPECT_EQ(file_io::write("/", "x").value_or(""), "无法确定项目所在的文件夹。");
  EXPECT_EQ(file_io::write("", "x").value_or(""), "无法确定项目所在的文件夹。");
}

TEST(ProjectWrite, StagedFileDroppedWithoutCommitIsDeleted) {
  TempDir dir;
  {
    auto staged = file_io::staged_write(dir.file("t"), "bytes");
    ASSERT_TRUE(staged.ok());
    EXPECT_EQ(dir.names().size(), 1u);
    EXPECT_TRUE(dir.names()[0].starts_with(".kelvaris-tmp-"));
    EXPECT_EQ(dir.names()[0].size(), 26u);
    EXPECT_TRUE(file_io::is_temporary_name(dir.names()[0]));
  }
  EXPECT_TRUE(dir.names().empty());
}

TEST(ProjectWriteNew, NeverReplaces) {
  TempDir dir;
  std::string target = dir.file("n.kelvaris");
  ASSERT_FALSE(file_io::write_new(target, "first"));
  auto again = file_io::write_new(target, "second");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "无法另存为项目：File exists (os error 17)");
  EXPECT_EQ(read_text(target), "first");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"n.kelvaris"});
}

// The check runs beside the staged write: on a ready thread when one is free,
// else on a thread of its own; the rules hold either way.
TEST(ProjectWriteExisting, Rules) {
  ASSERT_TRUE(ready_threads_all_free());
  for (Beside way : {Beside::ReadyThread, Beside::OwnThread}) {
    SCOPED_TRACE(name_of(way));
    std::optional<ReadyThreadsHeld> held;
    if (way == Beside::OwnThread) held.emplace();
    TempDir dir;
    std::string target = dir.file("e.kelvaris");
    // Invalid text is refused before the target is looked at, even when it is
    // missing; the copy staged meanwhile is gone again.
    EXPECT_EQ(project::write_existing(target, "{").value_or(""), INVALID_JSON);
    EXPECT_EQ(project::write_existing(target, VALID).value_or(""),
              "无法写入原项目文件：No such file or directory (os error 2)");
    EXPECT_TRUE(dir.names().empty());
    write_text(target, "old");
    EXPECT_EQ(project::write_existing(target, VALID + " x").value_or(""), INVALID_JSON);
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"e.kelvaris"});
    std::filesystem::remove(target);
    EXPECT_EQ(project::write_existing(dir.path(), VALID).value_or(""),
              "无法写入原项目文件：Is a directory (os error 21)");
    EXPECT_EQ(project::write_existing("/dev/null", VALID).value_or(""), "原项目路径不是可写文件。");
    // A socket's open is refused by the system, touching nothing.
    OwnedFd socket = bound_socket(dir.file("socket"));
    ASSERT_TRUE(socket);
    EXPECT_EQ(project::write_existing(dir.file("socket"), VALID).value_or(""),
              "无法写入原项目文件：No such device or address (os error 6)");
    std::filesystem::remove(dir.file("socket"));
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(project::write_existing(fifo, VALID).value_or(""), "原项目路径不是可写文件。");
    {
      // With a reader the open would succeed: the open file's kind refuses it.
      OwnedFd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      ASSERT_TRUE(reader);
      EXPECT_EQ(project::write_existing(fifo, VALID).value_or(""), "原项目路径不是可写文件。");
    }

    write_text(target, "old");
    ASSERT_FALSE(project::write_existing(target, BOM + VALID));
    EXPECT_EQ(read_text(target), BOM + VALID);
  }
}

// A project another process holds a lease on (a file server, for a client of
// the shared folder) is opened and saved once the holder lets go, as a plain
// open waits for it; a holder that keeps it past the wait gets the system's
// answer rather than holding the worker.
TEST(ProjectFiles, WaitForALeaseHolderToLetGo) {
  std::string refused;
  auto parent = leasable_parent(refused);
  if (!parent) GTEST_SKIP() << "no file system here grants a lease: " << refused;
  TempDir dir(*parent);
  const std::string target = dir.file("leased.kelvaris");
  const std::string OTHER = R"({"format":"kelvaris","version":1,"nodes":[],"name":"other"})";
  const auto read = [&] {
    auto text = project::read(target);
    return text.ok() ? "read " + text.value() : text.error();
  };
  const auto save = [&] { return project::write_existing(target, OTHER).value_or("saved"); };
  const std::string BUSY = "Resource temporarily unavailable (os error 11)";
  const std::optional<std::chrono::milliseconds> SOON = std::chrono::milliseconds(200), NEVER;

  struct Case {
    std::string what;
    std::function<std::string()> call;
    int lease;  // the one the call's open conflicts with
    std::optional<std::chrono::milliseconds> let_go_after;
    std::string answer, left;
  };
  const Case cases[] = {
      {"read", read, F_WRLCK, SOON, "read " + VALID, VALID},
      {"read", read, F_WRLCK, NEVER, "无法读取项目：" + BUSY, VALID},
      {"save", save, F_RDLCK, SOON, "saved", OTHER},
      {"save", save, F_RDLCK, NEVER, "无法写入原项目文件：" + BUSY, VALID},
      // Also asked to let go by the look at the file before the save.
      {"save", save, F_WRLCK, SOON, "saved", OTHER},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what + (k.lease == F_WRLCK ? " under a write lease" : " under a read lease") +
                 (k.let_go_after ? " let go" : " kept"));
    write_text(target, VALID);
    // Waiting for a holder that lets go takes the system's own bound.
    std::optional<LeaseWaitLimit> limit;
    if (!k.let_go_after) limit.emplace(std::chrono::milliseconds(100));
    LeaseHolder holder(target, k.lease, k.let_go_after);
    ASSERT_EQ(holder.refused(), 0) << std::strerror(holder.refused());
    auto answer = answer_without_waiting(k.call, [&] { holder.end(); });
    ASSERT_TRUE(answer) << "still waiting for the lease";
    EXPECT_EQ(*answer, k.answer);
    EXPECT_TRUE(holder.was_asked());
    holder.end();
    EXPECT_EQ(read_text(target), k.left);
  }
}

TEST(ProjectWriteExisting, ThroughALinkReplacesTheLink) {
  TempDir dir;
  write_text(dir.file("real"), "old");
  std::filesystem::create_symlink(dir.file("real"), dir.file("link"));
  ASSERT_FALSE(project::write_existing(dir.file("link"), VALID));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(read_text(dir.file("link")), VALID);
  EXPECT_EQ(read_text(dir.file("real")), "old");
}

// Validation builds only what the format gate reads; what it skips must not
// hide a problem the gate reports, nor invent one.
TEST(ProjectValidate, GateSeesNestedGraphsThroughSkippedKeys) {
  const std::string head = R"({"format":"kelvaris","version":1,"name":{"nodes":[{"type":"x"}]},)";
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {head + R"("nodes":[{"id":"a","type":"task","position":{"x":1},"data":{"title":"A","inputs":[{"type":"group"}],"image":{"nodes":[1]}}}]})", ""},
      {head + R"("nodes":[],"canvases":[{"id":"c","title":"C","graph":{"nodes":[{"id":"g","type":"group"}]}}]})",
       "未知节点类型 \"group\" · g"},
      {head + R"("nodes":[],"templates":[{"id":"t","title":"T","subgraph":{"nodes":[{"id":"i","type":"task","data":{"title":"In","kind":"chart"}}]}}]})",
       "不支持的节点类型 \"chart\" · In (i)"},
      {head + R"("nodes":[{"id":"n","type":"task","data":{"title":"N","templateId":"t"}}],"templates":[{"id":"t"}]})", ""},
      {head + R"("nodes":[{"id":"n","type":"task","data":{"title":"N","templateId":"u"}}],"templates":[{"id":"t"}]})",
       "项目引用了未知的预定义节点 \"u\" · N (n)"},
      {head + R"("nodes":[],"extra":[1e400]})", INVALID_JSON},
  };
  for (const Case& c : cases) EXPECT_EQ(project::validate(c.text).value_or(""), c.expected) << c.text;
}

// Shared with the front end's tests: whatever the editor writes is saved and
// opened again; what the front end refuses as JSON, the host refuses too.
TEST(ProjectValidate, AgreesWithTheFrontEndOnTheSharedTexts) {
  std::ifstream file(KELVARIS_SOURCE_DIR "/tests/fixtures/project_texts.json");
  json fixture = json::parse(file);
  TempDir dir;
  std::string target = dir.file("shared.kelvaris");
  CommandHarness commands;
  for (const json& c : fixture.at("accepted")) {
    const std::string text = c.at("text");
    write_text(target, "old");
    // As the desktop saves and opens it: through the command frame.
    Reply saved = commands.call("save_project", {{"path", target}, {"contents", text}});
    EXPECT_EQ(saved.kind, Reply::Kind::Json) << c.at("case") << ": " << saved.error;
    Reply opened = commands.call("open_recent_project", {{"path", target}});
    ASSERT_EQ(opened.kind, Reply::Kind::Json) << opened.error;
    EXPECT_EQ(opened.value.at("contents"), text);
  }
  for (const json& c : fixture.at("refused"))
    EXPECT_EQ(project::validate(c.at("text").get<std::string>()).value_or(""), INVALID_JSON) << c.at("case");
}

TEST(ProjectRead, RefusesAFileTooLargeToSendBackUnread) {
  TempDir dir;
  std::string big = dir.file("big.kelvaris");
  write_text(big, VALID);
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(project::MAX_PROJECT_BYTES) + 1), 0);  // sparse: no disk used
  EXPECT_EQ(project::read(big).error(), "无法读取项目：File too large (os error 27)");
  auto bounded = file_io::read_file(big, 4);
  EXPECT_EQ(bounded.error(), "File too large (os error 27)");
}

// The gate skips, in any mix, exactly the leading space the front end's reading
// skips (the shared table's), so a text opens and saves in both settings alike.
TEST(ProjectValidate, SkipsTheFrontEndsLeadingSpace) {
  std::ifstream file(KELVARIS_SOURCE_DIR "/tests/fixtures/json_texts.json");
  std::set<gunichar> listed;
  std::string all;
  const json fixture = json::parse(file);
  for (const json& hex : fixture.at("leadingSpace")) {
    gunichar c = static_cast<gunichar>(std::stoul(hex.get<std::string>(), nullptr, 16));
    listed.insert(c);
    all += utf8_of(c);
  }
  for (gunichar c = 0; c <= 0x10FFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string lead = utf8_of(c);
    EXPECT_EQ(file_io::parse_json(lead + "{}").has_value(), listed.contains(c)) << std::hex << c;
    if (c <= 0xFFFF) EXPECT_EQ(project::validate(lead + VALID), listed.contains(c) ? std::nullopt : Failure(INVALID_JSON)) << std::hex << c;
  }
  // Opened and saved again byte for byte, however much of it comes first.
  const std::string text = all + BOM + " " + all + VALID;
  EXPECT_EQ(file_io::parse_json(text), json::parse(VALID));
  TempDir dir;
  std::string target = dir.file("lead.kelvaris");
  write_text(target, "old");
  CommandHarness commands;
  Reply saved = commands.call("save_project", {{"path", target}, {"contents", text}});
  EXPECT_EQ(saved.kind, Reply::Kind::Json) << saved.error;
  Reply opened = commands.call("open_recent_project", {{"path", target}});
  ASSERT_EQ(opened.kind, Reply::Kind::Json) << opened.error;
  EXPECT_EQ(opened.value.at("contents"), text);
}
