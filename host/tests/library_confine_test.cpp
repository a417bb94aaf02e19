// The library's folders held to the user: another account's folders, folders
// every account may write to, temporary files left by crashes, and a move
// stopped halfway.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "command_support.h"
#include "file_io.h"
#include "library_support.h"

namespace fs = std::filesystem;
using library::Edit;

namespace {

std::vector<std::string> paths_of(const std::vector<library::LibraryFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  std::sort(out.begin(), out.end());
  return out;
}

// The library paths of the files that hold a definition with this id.
std::vector<std::string> holders_of(const library::Listing& listing, const std::string& id) {
  std::vector<std::string> out;
  for (const auto& f : listing.files)
    if (auto identity = library::stored_identity(f.contents); identity && identity->id == id) out.push_back(f.path);
  return out;
}

// Clears the move seam when a test ends.
struct StepHook {
  explicit StepHook(void (*hook)(std::string_view)) { library::relocation_step = hook; }
  ~StepHook() { library::relocation_step = nullptr; }
};

}  // namespace

TEST(LibraryFolders, AnotherAccountsFoldersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another account needs root";
  LibraryHome home;
  home.put("x.json", node_text("x", "X"));
  home.put("Theirs/a.json", node_text("a", "A"));
  ASSERT_EQ(chown(home.in_root("Theirs").c_str(), FOREIGN_UID, FOREIGN_UID), 0);

  // The scan leaves their folder out; edits that reach into it are refused.
  library::Listing listing = listing_of(home.root());
  EXPECT_EQ(listing.folders, std::vector<std::string>{});
  EXPECT_EQ(paths_of(listing.files), std::vector<std::string>{"x.json"});
  for (const Edit& e : edits_into("Theirs", "a.json"))
    EXPECT_EQ(library::edit(e).value_or(""), library::FOREIGN_FOLDER) << e.action << " " << e.path;
  EXPECT_EQ(read_text(home.in_root("Theirs/a.json")), node_text("a", "A"));
  EXPECT_EQ(read_text(home.in_root("x.json")), node_text("x", "X"));
  EXPECT_FALSE(fs::exists(home.in_root("moved.json")));

  // Their root: nothing is listed or changed.
  ASSERT_EQ(chown(home.root().c_str(), FOREIGN_UID, FOREIGN_UID), 0);
  CommandHarness c;
  EXPECT_EQ(c.call("library_list", nlohmann::json::object()).error, library::FOREIGN_FOLDER);
  EXPECT_EQ(library::edit(write_edit("n.json", node_text("n", "N"))).value_or(""), library::FOREIGN_FOLDER);
  EXPECT_FALSE(fs::exists(home.in_root("n.json")));

  // Their copies of cloud libraries.
  fs::create_directories(home.path("data/cloud-libraries"));
  ASSERT_EQ(chown(home.path("data/cloud-libraries").c_str(), FOREIGN_UID, FOREIGN_UID), 0);
  EXPECT_EQ(library::cache_account(std::string(64, 'a'), "{}").value_or(""), library::FOREIGN_FOLDER);
  EXPECT_TRUE(fs::is_empty(home.path("data/cloud-libraries")));
}

// Library folders stay as shared as the umask made them, but never writable by
// every account; the user's data folder above them is left as it is.
TEST(LibraryFolders, FoldersEveryoneMayWriteToAreClosedToOthers) {
  const std::pair<mode_t, mode_t> cases[] = {{0777, 0775}, {0757, 0755}, {0775, 0775}, {0755, 0755}, {0700, 0700}};
  for (const auto& [before, after] : cases) {
    LibraryHome home;
    home.put("A/x.json", node_text("x", "X"));
    fs::create_directories(home.path("data/cloud-libraries"));
    for (const char* folder : {"data", "data/node-library", "data/node-library/A", "data/cloud-libraries"})
      chmod(home.path(folder).c_str(), before);
    EXPECT_EQ(paths_of(listing_of(home.root()).files), std::vector<std::string>{"A/x.json"});
    ASSERT_FALSE(library::cache_account(std::string(64, 'a'), "{}"));
    for (const char* folder : {"data/node-library", "data/node-library/A", "data/cloud-libraries"})
      EXPECT_EQ(mode_of(home.path(folder)), after) << folder << " " << std::oct << before;
    EXPECT_EQ(mode_of(home.path("data")), before);
  }
}

// An open folder that takes another's place takes its rules along with it.
TEST(LibraryFolders, AFolderAssignedOverAnotherKeepsItsRules) {
  TempDir dir;
  auto folder = library::open_folder(dir.path(), library::USER_FOLDERS);
  ASSERT_TRUE(folder.ok()) << folder.error();
  auto library_folder = library::open_folder(dir.path(), library::LIBRARY_FOLDERS);
  ASSERT_TRUE(library_folder.ok()) << library_folder.error();
  folder.value() = std::move(library_folder.value());
  EXPECT_EQ(&folder.value().rules(), &library::LIBRARY_FOLDERS);
}

// Temporary files that a crash left in the library go once they are stale:
// the scan (a listing, and the identity check of an edit) clears every folder
// it walks, a cloud copy clears its own folder. Only the editor's own form of
// name goes; hidden files of the user's or of other programs stay, however old.
TEST(LibraryFolders, StaleTemporaryFilesAreRemoved) {
  const std::string OURS = ".kelvaris-tmp-";
  struct Entry {
    std::string name;
    int age_minutes;
    bool kept;
  };
  const Entry entries[] = {
      {OURS + "AbC123dEf456", 60, false},
      {OURS + "ZZZZZZ000000", 11, false},
      {OURS + "XyZ789XyZ789", 1, true},  // a write under way
      {OURS + "AbC123dEf45", 60, true},  // names the editor never makes
      {OURS + "AbC123dEf4567", 60, true},
      {OURS + "AbC123_Ef456", 60, true},
      {OURS + "AbC123dEf456.json", 60, true},
      {".kelvaris-tmpAbC123dEf456", 60, true},
      {".tmpbackup", 60, true},  // the user's own and other programs' files
      {".tmpconfig", 60, true},
      {".tmp123456", 60, true},
      {".tmpabc123", 60, true},
      {".tmpAbC123", 60, true},
  };
  struct Sweep {
    std::string name;
    std::function<void()> run;
    bool clears_library, clears_copies;
  };
  const Sweep sweeps[] = {
      {"a listing", [] { ASSERT_TRUE(CommandHarness().call("library_list", nlohmann::json::object()).error.empty()); },
       true, false},
      {"a library edit", [] { ASSERT_FALSE(library::edit(write_edit("A/B/n.json", node_text("n", "N")))); }, true,
       false},
      {"a cloud copy", [] { ASSERT_FALSE(library::cache_account(std::string(64, 'a'), "{}")); }, false, true},
  };
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.name);
    LibraryHome home;
    home.put("A/x.json", node_text("x", "X"));
    fs::create_directories(home.in_root("A/B"));
    fs::create_directories(home.path("data/cloud-libraries"));
    const std::pair<std::string, bool> folders[] = {{home.root(), sweep.clears_library},
                                                    {home.in_root("A/B"), sweep.clears_library},
                                                    {home.path("data/cloud-libraries"), sweep.clears_copies}};
    for (const auto& [folder, cleared] : folders)
      for (const Entry& e : entries) {
        write_text(folder + "/" + e.name, "{");
        make_older(folder + "/" + e.name, e.age_minutes);
      }
    // A stale folder or link under such a name is not the editor's leftover.
    fs::create_directory(home.in_root(OURS + "Dir123Dir123"));
    make_older(home.in_root(OURS + "Dir123Dir123"), 60);
    fs::create_symlink(home.in_root("A/x.json"), home.in_root(OURS + "Lnk123Lnk123"));
    make_older(home.in_root(OURS + "Lnk123Lnk123"), 60);

    sweep.run();
    for (const auto& [folder, cleared] : folders)
      for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(folder + "/" + e.name), e.kept || !cleared) << folder << "/" << e.name;
    EXPECT_TRUE(fs::is_directory(home.in_root(OURS + "Dir123Dir123")));
    EXPECT_TRUE(fs::is_symlink(home.in_root(OURS + "Lnk123Lnk123")));
  }
}

// A relocating replace stopped at either step, as a crash would stop it:
// the definition is in the library exactly once, and the next edits of it work.
TEST(LibraryEdit, AMoveStoppedHalfwayLeavesTheNodeInOnePlace) {
  constexpr int STOPPED = 42;
  static std::string stop_at;
  struct Case {
    std::string step;
    std::string holder;  // where the definition is after the stop
  };
  const Case cases[] = {{"staged", "x.json"}, {"moved", "A/x.json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    LibraryHome home;
    home.put("x.json", node_text("x", "X"));
    fs::create_directories(home.in_root("A"));
    stop_at = c.step;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      library::relocation_step = [](std::string_view step) {
        if (step == stop_at) _exit(STOPPED);
      };
      _exit(library::edit(edit_of("replace", "x.json", "A/x.json", node_text("x", "Moved"))) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), STOPPED);

    library::Listing listing = listing_of(home.root());
    EXPECT_EQ(holders_of(listing, "x"), std::vector<std::string>{c.holder});
    EXPECT_EQ(read_text(home.in_root(c.holder)), node_text("x", "X"));
    EXPECT_FALSE(library::edit(edit_of("replace", c.holder, "B.json", node_text("x", "Again"))));
    EXPECT_EQ(holders_of(listing_of(home.root()), "x"), std::vector<std::string>{"B.json"});
  }
}

// When the new text cannot take the moved file's place, the file goes back
// where it was with its old text.
TEST(LibraryEdit, AMoveThatCannotFinishIsUndone) {
  LibraryHome home;
  home.put("x.json", node_text("x", "X"));
  fs::create_directories(home.in_root("A"));
  static std::string staged_in;
  staged_in = home.in_root("A");
  // Takes the staged text away before it is renamed into place.
  StepHook hook([](std::string_view step) {
    if (step != "moved") return;
    for (const auto& entry : fs::directory_iterator(staged_in))
      if (file_io::is_temporary_name(entry.path().filename().string())) fs::remove(entry.path());
  });
  EXPECT_EQ(library::edit(edit_of("replace", "x.json", "A/x.json", node_text("x", "Moved"))).value_or(""),
            "无法另存为项目：No such file or directory (os error 2)");
  EXPECT_EQ(read_text(home.in_root("x.json")), node_text("x", "X"));
  EXPECT_TRUE(fs::is_empty(home.in_root("A")));
}
