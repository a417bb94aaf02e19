#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "command_support.h"
#include "file_io.h"
#include "library_support.h"

namespace fs = std::filesystem;
using library::Edit;

namespace {

const std::string NOT_FOUND = "No such file or directory (os error 2)";

std::vector<std::string> paths_of(const library::Listing& listing) {
  std::vector<std::string> out;
  for (const auto& f : listing.files) out.push_back(f.path);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

// Shared with the front end's tests, whose column is `browser`.
TEST(LibraryPaths, SegmentRules) {
  std::ifstream file(KELVARIS_SOURCE_DIR "/tests/fixtures/library_paths.json");
  const nlohmann::json fixture = nlohmann::json::parse(file);
  for (const nlohmann::json& row : fixture.at("paths")) {
    auto segments = library::parts(row.at("path").get<std::string>());
    EXPECT_EQ(segments.ok(), row.at("host").get<bool>()) << row.dump();
    if (!segments.ok()) EXPECT_EQ(segments.error(), library::PATH_MESSAGE);
  }
  EXPECT_EQ(library::parts("A/B/c.json").value(), (std::vector<std::string>{"A", "B", "c.json"}));
  for (auto [name, json] : {std::pair{"a.json", true}, {"a.JsOn", true}, {"a.json.txt", false}, {"json", false}})
    EXPECT_EQ(library::has_json_extension(name), json) << name;
}

TEST(LibraryScan, ListsFoldersFilesAndUnreadableFilesButNoLinksOrHiddenEntries) {
  LibraryHome home;
  TempDir outside;
  write_text(outside.file("elsewhere.json"), node_text("far", "Far"));
  home.put("A/x.json", node_text("x", "X"));
  home.put("A/B/y.json", node_text("y", "Y"));
  home.put("A/z.json", "{\"id\":\"\xff\"}");  // not UTF-8: unreadable as text
  home.put("notes.txt", "no");
  home.put(".library.lock", "");
  home.put(file_io::temporary_name(), "partial");
  fs::create_directories(home.in_root("empty"));
  fs::create_symlink(outside.file("elsewhere.json"), home.in_root("link.json"));
  fs::create_symlink(outside.path(), home.in_root("linked-folder"));

  auto root = library::root();
  ASSERT_TRUE(root.ok()) << root.error();
  library::Listing listing = listing_of(root.value());
  EXPECT_EQ(sorted(listing.folders), (std::vector<std::string>{"A", "A/B", "empty"}));
  EXPECT_EQ(paths_of(listing), (std::vector<std::string>{"A/B/y.json", "A/x.json"}));
  EXPECT_EQ(listing.errors, std::vector<std::string>{"A/z.json"});
  // Depth first: a folder's files come before those of its subfolders.
  auto a = std::find(listing.folders.begin(), listing.folders.end(), "A");
  auto ab = std::find(listing.folders.begin(), listing.folders.end(), "A/B");
  EXPECT_LT(a, ab);

  // The command answers the same listing with its keys in alphabetical order.
  CommandHarness c;
  dispatcher::Reply reply = c.call("library_list", nlohmann::json::object());
  ASSERT_EQ(reply.kind, dispatcher::Reply::Kind::Json) << reply.error;
  EXPECT_EQ(reply.value.dump().substr(0, 10), R"({"errors":)");
  EXPECT_EQ(reply.value["files"].size(), 2u);
  EXPECT_EQ(reply.value["files"][0].begin().key(), "contents");
}

TEST(LibraryScan, EmptyRootAndARootThatIsAFile) {
  LibraryHome home;
  CommandHarness c;
  EXPECT_EQ(c.call("library_list", nlohmann::json::object()).value,
            (nlohmann::json{{"errors", nlohmann::json::array()}, {"files", nlohmann::json::array()},
                            {"folders", nlohmann::json::array()}}));
  TempDir other;
  LibraryHome::set("KELVARIS_LIBRARY_HOME", other.path());
  write_text(other.file("node-library"), "a file");
  EXPECT_EQ(c.call("library_list", nlohmann::json::object()).error, "Not a directory (os error 20)");
}

// The table runs against one library: x.json (id x, "X"), Tools/t.json (id t,
// "Tool"), Basic/old.json (a copy of a user file in the built-in folder).
TEST(LibraryEdit, ActionsAndTheirRefusals) {
  LibraryHome home;
  home.put("x.json", node_text("x", "X"));
  home.put("Tools/t.json", node_text("t", "Tool"));
  home.put("Basic/old.json", node_text("old", "Old"));
  struct Case {
    Edit edit;
    std::string expected;
  };
  const Case cases[] = {
      {edit_of("folder", "basic/sub"), library::READ_ONLY_MESSAGE},
      {write_edit("Basic/n.json", node_text("n", "N")), library::READ_ONLY_MESSAGE},
      {edit_of("move", "x.json", "BASIC/x.json"), library::READ_ONLY_MESSAGE},
      {edit_of("replace", "x.json", "Basic/x.json", node_text("x", "X")), library::READ_ONLY_MESSAGE},
      {write_edit("n.json", R"({"id":"source","title":"Mine"})"), library::READ_ONLY_MESSAGE},
      {edit_of("move", "x.json"), "缺少目标文件名。"},
      {edit_of("write", "n.json"), library::MISSING_DEFINITION_MESSAGE},
      {write_edit("n.json", R"({"title":"No id"})"), library::MISSING_DEFINITION_MESSAGE},
      {write_edit("n.json", "{"), "节点文件不是有效的 JSON。"},
      {write_edit("n.json", R"({"id":"n","title":"N","version":2})"), "不支持的节点文件版本（文件 / 支持）：2 / 1"},
      {write_edit("n.json", node_text("n", " data SOURCE ")), library::DUPLICATE_NAME_MESSAGE},
      {write_edit("n.json", node_text("n", "\xEF\xBB\xBF数据源")), library::DUPLICATE_NAME_MESSAGE},
      {write_edit("n.json", node_text("x", "Other")), library::DUPLICATE_ID_MESSAGE},
      {write_edit("n.json", node_text("n", "tool")), library::DUPLICATE_NAME_MESSAGE},
      {write_edit("x.json", node_text("fresh", "Fresh")), "无法另存为项目：File exists (os error 17)"},
      {write_edit("new/n.json", node_text("n", "N")), NOT_FOUND},
      {write_edit("x.json/n.json", node_text("n", "N")), library::NOT_A_FOLDER},
      {write_edit("n.txt", node_text("n", "N")), "节点文件扩展名须为 .json。"},
      {edit_of("rename", "a//b.json"), library::PATH_MESSAGE},
      {edit_of("rename", "x.json"), "未知的节点库操作。"},
      {edit_of("remove-folder", "Tools"), "Directory not empty (os error 39)"},
      {edit_of("remove", "gone.json"), NOT_FOUND},
      {edit_of("replace", "x.json", "x.json", node_text("y", "X")), library::CHANGED_MESSAGE},
      {edit_of("replace", "x.json", std::nullopt, node_text("x", "X2")), "缺少目标文件名。"},
  };
  for (const Case& c : cases) EXPECT_EQ(library::edit(c.edit).value_or(""), c.expected) << c.edit.action << " " << c.edit.path;
  // Nothing above changed the library.
  EXPECT_EQ(paths_of(listing_of(home.root())), (std::vector<std::string>{"Basic/old.json", "Tools/t.json", "x.json"}));
  // Removing from the built-in folder is not refused by the folder rule.
  EXPECT_FALSE(library::edit(edit_of("remove", "Basic/old.json")));
  EXPECT_FALSE(fs::exists(home.in_root("Basic/old.json")));
}

// Node files are read after the leading space the front end's library reading
// skips (in any mix), both the file written and the others whose identities
// it is checked against; any other leading character is no JSON.
TEST(LibraryEdit, NodeFilesReadAfterTheFrontEndsLeadingSpace) {
  LibraryHome home;
  const std::string lead = "\f\xE3\x80\x80 \xEF\xBB\xBF\xC2\xA0\v";
  home.put("x.json", lead + node_text("x", "X"));
  const std::string text = lead + node_text("n", "N");
  ASSERT_FALSE(library::edit(write_edit("n.json", text)));
  EXPECT_EQ(read_text(home.in_root("n.json")), text);
  const std::pair<std::string, std::string> cases[] = {
      {node_text("x", "Other"), library::DUPLICATE_ID_MESSAGE},
      {node_text("m", "x"), library::DUPLICATE_NAME_MESSAGE},
      {lead + R"({"id":"source","title":"Mine"})", library::READ_ONLY_MESSAGE},
      {"\xC2\x85" + node_text("m", "M"), "节点文件不是有效的 JSON。"},
      {"\xE2\x80\x8B" + node_text("m", "M"), "节点文件不是有效的 JSON。"},
  };
  for (const auto& [contents, expected] : cases)
    EXPECT_EQ(library::edit(write_edit("m.json", contents)).value_or(""), expected) << contents;
}

TEST(LibraryEdit, WritesMovesAndReplaces) {
  LibraryHome home;
  home.put("x.json", node_text("x", "X"));
  ASSERT_FALSE(library::edit(edit_of("folder", "A/B")));
  EXPECT_TRUE(fs::is_directory(home.in_root("A/B")));

  // Contents that carry format and version are stored byte for byte.
  std::string text = "\xEF\xBB\xBF" + node_text("n", "Näme");
  ASSERT_FALSE(library::edit(write_edit("A/B/n.json", text)));
  EXPECT_EQ(read_text(home.in_root("A/B/n.json")), text);
  EXPECT_EQ(mode_of(home.in_root("A/B/n.json")), 0600u);
  // A title with a lone surrogate, as the editor writes it, is stored too.
  ASSERT_FALSE(library::edit(write_edit("A/u.json", node_text("u", "Step \\ud83d"))));
  EXPECT_EQ(read_text(home.in_root("A/u.json")), node_text("u", "Step \\ud83d"));
  // Others get the header added, keys sorted, pretty, with a final newline.
  ASSERT_FALSE(library::edit(write_edit("s.json", R"({"title":"Ä","id":"s","kind":"io"})")));
  EXPECT_EQ(read_text(home.in_root("s.json")),
            "{\n  \"format\": \"kelvaris-node\",\n  \"id\": \"s\",\n  \"kind\": \"io\",\n  \"title\": \"Ä\",\n  \"version\": 1\n}\n");

  // skipExisting leaves an existing file alone, with or without contents.
  Edit skip = edit_of("write", "x.json");
  skip.skip_existing = true;
  EXPECT_FALSE(library::edit(skip));
  EXPECT_EQ(read_text(home.in_root("x.json")), node_text("x", "X"));

  // A replace may rename in place, or move and rewrite.
  ASSERT_FALSE(library::edit(edit_of("replace", "x.json", "x.json", node_text("x", "Renamed"))));
  EXPECT_EQ(read_text(home.in_root("x.json")), node_text("x", "Renamed"));
  ASSERT_FALSE(library::edit(edit_of("replace", "x.json", "A/x.json", node_text("x", "Moved"))));
  EXPECT_FALSE(fs::exists(home.in_root("x.json")));
  EXPECT_EQ(read_text(home.in_root("A/x.json")), node_text("x", "Moved"));
  // A move carries the text unchanged and never overwrites.
  home.put("raw.json", "not even json");
  ASSERT_FALSE(library::edit(edit_of("move", "raw.json", "A/B/raw.json")));
  EXPECT_EQ(read_text(home.in_root("A/B/raw.json")), "not even json");
  EXPECT_EQ(library::edit(edit_of("move", "A/B/raw.json", "A/x.json")).value_or(""),
            "无法另存为项目：File exists (os error 17)");
  EXPECT_TRUE(fs::exists(home.in_root("A/B/raw.json")));

  ASSERT_FALSE(library::edit(edit_of("remove", "A/B/raw.json")));
  ASSERT_FALSE(library::edit(edit_of("remove", "A/B/n.json")));
  ASSERT_FALSE(library::edit(edit_of("remove-folder", "A/B")));
  EXPECT_FALSE(fs::exists(home.in_root("A/B")));
  // No temporary file stays behind anywhere.
  for (const auto& entry : fs::recursive_directory_iterator(home.root()))
    EXPECT_FALSE(file_io::is_temporary_name(entry.path().filename().string())) << entry.path();
}

// skipExisting only spares a file that is there: one it creates obeys the
// same id and name rules as any other write.
TEST(LibraryEdit, SkipExistingStillChecksTheIdentityOfANewFile) {
  LibraryHome home;
  home.put("x.json", node_text("x", "X"));
  EXPECT_EQ(library::edit(write_edit("other.json", node_text("x", "Y"), true)).value_or(""),
            library::DUPLICATE_ID_MESSAGE);
  EXPECT_EQ(library::edit(write_edit("other.json", node_text("o", " x"), true)).value_or(""),
            library::DUPLICATE_NAME_MESSAGE);
  EXPECT_EQ(library::edit(write_edit("other.json", node_text("o", "Table"), true)).value_or(""),
            library::DUPLICATE_NAME_MESSAGE);
  EXPECT_FALSE(fs::exists(home.in_root("other.json")));
  EXPECT_FALSE(library::edit(write_edit("other.json", node_text("o", "Other"), true)));
}

// Links planted inside the library lead nowhere: the folder or file they name
// is refused and nothing outside is read, written or removed.
TEST(LibraryEdit, LinksInsideTheLibraryAreRefused) {
  LibraryHome home;
  TempDir outside;
  write_text(outside.file("victim.json"), node_text("v", "Victim"));
  home.put("x.json", node_text("x", "X"));
  fs::create_symlink(outside.path(), home.in_root("out"));
  fs::create_symlink(outside.file("victim.json"), home.in_root("link.json"));
  std::vector<Edit> refused = edits_into("out", "victim.json");
  refused.push_back(edit_of("remove", "link.json"));
  refused.push_back(edit_of("move", "link.json", "moved.json"));
  refused.push_back(edit_of("replace", "link.json", "link.json", node_text("v", "Victim 2")));
  for (const Edit& e : refused)
    EXPECT_EQ(library::edit(e).value_or(""), library::LINK_OR_OUTSIDE) << e.action << " " << e.path;
  EXPECT_EQ(outside.names(), std::vector<std::string>{"victim.json"});
  EXPECT_EQ(read_text(outside.file("victim.json")), node_text("v", "Victim"));
  EXPECT_TRUE(fs::exists(home.in_root("x.json")));
  EXPECT_TRUE(fs::is_symlink(home.in_root("link.json")));
  // The lock file cannot be turned into a link to something else either.
  fs::remove(home.in_root(".library.lock"));
  fs::create_symlink(outside.file("victim.json"), home.in_root(".library.lock"));
  EXPECT_EQ(library::edit(edit_of("folder", "F")).value_or(""), "Too many levels of symbolic links (os error 40)");
}

TEST(LibraryEdit, WaitsForTheLockABoundedTime) {
  LibraryHome home;
  ASSERT_TRUE(library::root().ok());
  int held = open(home.in_root(".library.lock").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(library::edit(edit_of("folder", "F"), std::chrono::milliseconds(200)).value_or(""),
            library::LOCK_TIMEOUT_MESSAGE);
  EXPECT_FALSE(fs::exists(home.in_root("F")));

  // A holder that lets go while the edit waits: the edit goes ahead rather
  // than failing at its first try.
  static int held_fd, released_at;
  held_fd = held;
  released_at = 0;
  library::lock_retry = [](int attempt) {
    if (attempt == 3) {
      close(held_fd);
      released_at = attempt;
    }
  };
  EXPECT_FALSE(library::edit(edit_of("folder", "F"), std::chrono::milliseconds(60000)));
  library::lock_retry = nullptr;
  EXPECT_EQ(released_at, 3);
  EXPECT_TRUE(fs::is_directory(home.in_root("F")));
}

// Two processes edit one library at once: each adds its own files, moves and
// replaces them, and both try to add one shared id. No file is lost, torn or
// duplicated, and the shared id is stored exactly once.
TEST(LibraryEdit, TwoProcessesEditingOneLibrary) {
  LibraryHome home;
  ASSERT_TRUE(library::root().ok());
  constexpr int FILES = 40;
  auto worker = [](const std::string& tag) {
    int failures = 0;
    if (library::edit(edit_of("folder", "P-" + tag))) failures++;
    for (int i = 0; i < FILES; i++) {
      std::string id = tag + "-" + std::to_string(i);
      if (library::edit(write_edit(id + ".json", node_text(id, "Node " + id)))) failures++;
      if (i % 2 == 0 &&
          library::edit(edit_of("replace", id + ".json", "P-" + tag + "/" + id + ".json", node_text(id, "Moved " + id))))
        failures++;
    }
    bool shared = !library::edit(write_edit("shared-" + tag + ".json", node_text("shared", "Shared")));
    return failures * 2 + (shared ? 1 : 0);
  };
  pid_t children[2];
  const char* tags[2] = {"a", "b"};
  for (int k = 0; k < 2; k++) {
    children[k] = fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) _exit(worker(tags[k]));
  }
  int shared_wins = 0;
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) / 2, 0) << "failed edits in a child";
    shared_wins += WEXITSTATUS(status) % 2;
  }
  EXPECT_EQ(shared_wins, 1);

  library::Listing listing = listing_of(home.root());
  EXPECT_TRUE(listing.errors.empty());
  EXPECT_EQ(listing.files.size(), static_cast<size_t>(2 * FILES + 1));
  std::set<std::string> ids;
  for (const auto& file : listing.files) {
    auto identity = library::stored_identity(file.contents);
    ASSERT_TRUE(identity) << file.path << ": " << file.contents;
    EXPECT_TRUE(ids.insert(identity->id).second) << "duplicate id " << identity->id;
    bool moved = file.path.starts_with("P-");
    EXPECT_EQ(file.contents.find(moved ? "Moved " : "Node ") != std::string::npos || identity->id == "shared", true)
        << file.path;
  }
  for (const auto& entry : fs::recursive_directory_iterator(home.root()))
    EXPECT_FALSE(file_io::is_temporary_name(entry.path().filename().string())) << entry.path();
}
