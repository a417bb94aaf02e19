/*
 * Checks where the library's data folder lies, how library::root() makes the node-library folder
 * in it, when an older library is copied there, which leftover staging folders are swept, and how
 * cloud copies are stored by account key. Tests build their own folder layout under a LibraryHome,
 * whose environment settings decide whether the older library is looked at at all, so those are
 * set before the first library call. Results are read back from disk, mostly as the sorted path
 * lists that tree() gives. Some tests also use threads, a forked child, a named pipe or held file
 * locks to stand in for other users of the same folders.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "command_support.h"
#include "file_io.h"
#include "library_support.h"
#include "other_programs.h"
#include "owned_fd.h"
#include "user_dirs.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Stored in the older library as Basic/01-source.json; the migration test expects no trace of it
// in the new root, while the other definitions from Basic are carried over.
const std::string BUILTIN_SOURCE =
    R"({"format":"kelvaris-node","version":1,"id":"source","title":"Data Source","kind":"io"})";

// Every file below a folder, as relative paths, sorted.
std::vector<std::string> tree(const std::string& folder) {
  // Folders are listed too, with a trailing slash, so an empty folder left behind shows up in a
  // comparison. Links to folders are listed but not entered, which is the iterator's default. A
  // folder that doesn't exist makes the iterator throw instead of giving an empty list.
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  // Plain byte order, which the expected lists must follow: capitals come before small letters,
  // and "my-2.json" before "my.json" because '-' sorts before '.'.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(LibraryRoot, DataFolderFromTheEnvironment) {
  LibraryHome home;
  EXPECT_EQ(library::data_dir().value(), home.path("data"));
  // A relative value counts as unset: the home folder's .kelvaris.
  LibraryHome::set("KELVARIS_LIBRARY_HOME", "relative/folder");
  EXPECT_EQ(library::data_dir().value(), home.path("home/.kelvaris"));
  // With the variable gone the answer must equal the one for a relative value above, so both cases
  // lead to the same default.
  LibraryHome::unset("KELVARIS_LIBRARY_HOME");
  EXPECT_EQ(library::data_dir().value(), home.path("home/.kelvaris"));
  EXPECT_EQ(user_dirs::app_local_data_dir().value(), home.path("home/.local/share/com.kelvaris.editor"));
}

TEST(LibraryRoot, AnAbsoluteHomeIsCreatedAndNeverMigrated) {
  LibraryHome home;
  // An older library lies at the default place, with a file that would be copied if the variable
  // were unset. The empty tree at the end shows that a data folder named by the environment starts
  // out empty.
  fs::create_directories(home.path("home/.local/share/com.kelvaris.editor/node-library"));
  write_text(home.path("home/.local/share/com.kelvaris.editor/node-library/old.json"), "{}");
  LibraryHome::set("KELVARIS_LIBRARY_HOME", home.path("deep/new/data"));
  auto root = library::root();
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root.value(), fs::canonical(home.path("deep/new/data/node-library")).string());
  EXPECT_TRUE(tree(root.value()).empty());
}

TEST(LibraryRoot, MigratesAnOlderLibraryOnce) {
  LibraryHome home;
  LibraryHome::unset("KELVARIS_LIBRARY_HOME");
  std::string old = home.path("home/.local/share/com.kelvaris.editor/node-library");
  // Basic and the basic folder inside it are both dissolved by the migration: deep.json, two
  // levels down, ends up at the top of the new root, whereas Sub keeps its place as a folder.
  fs::create_directories(old + "/Basic/basic");
  fs::create_directories(old + "/Sub");
  write_text(old + "/Basic/01-source.json", BUILTIN_SOURCE);
  // Shares its name with the my.json at the top. Once Basic is dissolved the two collide: the top
  // one keeps its name and this one becomes my-2.json, so neither text is lost.
  write_text(old + "/Basic/my.json", "basic");
  write_text(old + "/Basic/basic/deep.json", "deep");
  write_text(old + "/my.json", "top");
  // The capital extension still counts as a definition, while the hidden file and the text file
  // next to it are left out.
  write_text(old + "/Sub/Notes.JSON", "notes");
  write_text(old + "/Sub/.hidden.json", "hidden");
  write_text(old + "/Sub/readme.txt", "readme");
  // Set explicitly so that the check after the migration shows the permission bits were carried
  // over with the text.
  chmod((old + "/Sub/Notes.JSON").c_str(), 0640);
  TempDir elsewhere;
  write_text(elsewhere.file("far.json"), "far");
  // A link is not followed: neither linked.json nor the text of far.json may reach the new root.
  fs::create_symlink(elsewhere.file("far.json"), old + "/linked.json");
  std::vector<std::string> before = tree(old);

  auto root = library::root();
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root.value(), fs::canonical(home.path("home/.kelvaris/node-library")).string());
  EXPECT_EQ(tree(root.value()), (std::vector<std::string>{"Sub/", "Sub/Notes.JSON", "deep.json", "my-2.json", "my.json"}));
  EXPECT_EQ(read_text(root.value() + "/my.json"), "top");
  EXPECT_EQ(read_text(root.value() + "/my-2.json"), "basic");
  struct stat st;
  stat((root.value() + "/Sub/Notes.JSON").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The older library is copied, not moved; its list of paths is the same as before.
  EXPECT_EQ(tree(old), before);
  // Only the root marks the migration: no temporary folder is left.
  EXPECT_EQ(tree(home.path("home/.kelvaris")).size(), tree(root.value()).size() + 1);

  // A later change to the older library is not copied again.
  write_text(old + "/later.json", "later");
  ASSERT_TRUE(library::root().ok());
  EXPECT_FALSE(fs::exists(root.value() + "/later.json"));
}

TEST(LibraryRoot, TheNamedOlderLibraryWinsAndABadNameIsIgnored) {
  LibraryHome home;
  LibraryHome::unset("KELVARIS_LIBRARY_HOME");
  std::string local = home.path("home/.local/share/com.kelvaris.editor");
  fs::create_directories(local + "/node-library");
  write_text(local + "/node-library/default.json", "default");
  fs::create_directories(home.path("named"));
  write_text(home.path("named/named.json"), "named");

  // A relative path is valid JSON but not a usable name, so the migration falls back to the
  // default older library.
  write_text(local + "/node-library-path.json", "\"relative/path\"");
  auto root = library::root();
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(tree(root.value()), std::vector<std::string>{"default.json"});

  // The new root has to go before each further try, since a root that is already there is not
  // migrated into again and would still show the earlier result.
  fs::remove_all(home.path("home/.kelvaris"));
  write_text(local + "/node-library-path.json", nlohmann::json(home.path("named")).dump());
  root = library::root();
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(tree(root.value()), std::vector<std::string>{"named.json"});

  // A pipe in the name's place is passed over at once, and unopened: with
  // nothing at its other end its read would wait for a writer, and a program
  // waiting there to write would be woken by its open.
  const std::string pipe = local + "/node-library-path.json";
  fs::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (bool writer_waits : {false, true}) {
    SCOPED_TRACE(writer_waits ? "a writer waiting" : "nothing at the other end");
    fs::remove_all(home.path("home/.kelvaris"));
    std::optional<PipePeer> writer;
    // The peer opens the pipe for writing and blocks until some reader opens it. If it is still
    // waiting after root() has answered, nothing opened the pipe in between.
    if (writer_waits) writer.emplace(pipe, O_WRONLY);
    ASSERT_TRUE(!writer || writer->started()) << "the writer never waited at the pipe";
    auto beside_pipe = answer_without_waiting([] { return library::root(); }, [&] { release_pipe(pipe); });
    ASSERT_TRUE(beside_pipe) << "still waiting for a writer";
    ASSERT_TRUE(beside_pipe->ok()) << beside_pipe->error();
    EXPECT_EQ(tree(beside_pipe->value()), std::vector<std::string>{"default.json"});
    EXPECT_TRUE(!writer || writer->waiting()) << "opened the pipe, waking its writer";
  }
}

TEST(LibraryRoot, ConcurrentFirstUseMakesOneRoot) {
  LibraryHome home;
  LibraryHome::unset("KELVARIS_LIBRARY_HOME");
  std::string old = home.path("home/.local/share/com.kelvaris.editor/node-library");
  fs::create_directories(old);
  for (int i = 0; i < 50; i++) write_text(old + "/n" + std::to_string(i) + ".json", std::to_string(i));
  // Sized before the threads start, so the references they hold stay valid and each thread writes
  // only its own slot. The slots are read after the joins.
  std::vector<Outcome<std::string>> results(4, Outcome<std::string>::failure("not run"));
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&result] { result = library::root(); });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_TRUE(result.ok()) << result.error();
  // The 50 copied files plus the node-library folder itself make 51. A second copy, a renamed
  // duplicate or a leftover staging folder would raise the count.
  EXPECT_EQ(tree(home.path("home/.kelvaris")).size(), 51u);
}

// A migration killed before it published its copy leaves that copy in a
// staging folder in the data folder; the next start removes it. What the
// editor did not name, a link, a file, and the copy of a migration still
// under way (its folder locked) stay.
TEST(LibraryRoot, AKilledMigrationsCopyIsRemovedAtTheNextStart) {
  const std::string OURS = ".kelvaris-tmp-";
  enum class Kind { Folder, LockedFolder, Link, File };
  struct Entry {
    std::string name;
    Kind kind;
    bool kept;
  };
  const Entry entries[] = {
      {OURS + "AbC123dEf456", Kind::Folder, false},
      {OURS + "Run123Run123", Kind::LockedFolder, true},  // a migration under way
      {OURS + "Lnk123Lnk123", Kind::Link, true},
      {OURS + "Fil123Fil123", Kind::File, true},
      {OURS + "AbC123dEf45", Kind::Folder, true},  // names the editor never makes
      {".tmpAbC123", Kind::Folder, true},          // other programs' and the user's
      {".tmpbackup", Kind::Folder, true},
      {".tmp123456", Kind::Folder, true},
  };
  // With the root in place there is nothing to migrate, yet the sweep must still run; with it
  // missing, the sweep and the making of the root happen in the same call.
  for (bool root_present : {false, true}) {
    SCOPED_TRACE(root_present ? "the root is there" : "the root is missing");
    LibraryHome home;
    if (root_present) home.put("kept.json", node_text("k", "K"));
    TempDir target;
    write_text(target.file("far.json"), "far");
    fs::create_directories(home.path("data"));
    // Holds the descriptors open until the checks are done: a flock ends when its last descriptor
    // closes, and the folder would then look abandoned.
    std::vector<OwnedFd> locks;
    for (const Entry& e : entries) {
      std::string path = home.path("data/" + e.name);
      if (e.kind == Kind::Link) {
        fs::create_directory_symlink(target.path(), path);
        continue;
      }
      if (e.kind == Kind::File) {
        write_text(path, "{");
        continue;
      }
      // Files at two levels, so that removal has to work on a folder that isn't empty.
      fs::create_directories(path + "/Sub");
      write_text(path + "/copied.json", "{}");
      write_text(path + "/Sub/deep.json", "{}");
      if (e.kind == Kind::LockedFolder) {
        // flock belongs to the open file description, so a lock taken here conflicts with one
        // tried through a separate open, even within the same process.
        locks.emplace_back(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(flock(locks.back().get(), LOCK_EX | LOCK_NB), 0);
      }
    }

    auto root = library::root();
    ASSERT_TRUE(root.ok()) << root.error();
    // symlink_status looks at the link itself, so the check is about the entry in the data folder
    // and not about what the link points to.
    for (const Entry& e : entries)
      EXPECT_EQ(fs::exists(fs::symlink_status(home.path("data/" + e.name))), e.kept) << e.name;
    EXPECT_EQ(read_text(target.file("far.json")), "far");
    EXPECT_TRUE(fs::exists(home.path("data/.tmpAbC123/Sub/deep.json")));
    EXPECT_EQ(tree(root.value()), root_present ? std::vector<std::string>{"kept.json"} : std::vector<std::string>{});
  }
}

// The sweep belongs to the start: the first library command of a process
// removes a killed migration's copy, later ones leave the data folder alone (a
// copy that appears after the first is left for the next start).
TEST(LibraryRoot, OnlyTheFirstLibraryCommandSweepsTheDataFolder) {
  // A new harness serves each command, so the second command leaving the folder alone can't depend
  // on state kept in the harness.
  auto run = [](const std::string& command, const json& args) {
    dispatcher::Reply reply = CommandHarness().call(command, args);
    EXPECT_NE(reply.kind, dispatcher::Reply::Kind::Error) << command << ": " << reply.error;
  };
  const std::function<void()> list = [&] { run("library_list", json::object()); };
  const std::function<void()> edit = [&] {
    run("library_edit", {{"action", "write"}, {"path", "n.json"}, {"contents", node_text("n", "N")}});
  };
  const std::function<void()> resolve = [] { ASSERT_TRUE(library::root().ok()); };
  struct Case {
    std::string name;
    std::function<void()> first, second;
  };
  const Case cases[] = {
      {"listed twice", list, list},
      {"edited, then listed", edit, list},
      {"listed, then edited", list, edit},
      {"listed, then resolved", list, resolve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryHome home;
    home.put("kept.json", node_text("k", "K"));
    // Both names have twelve letters or digits after the prefix, the form that the sweep removes.
    // The second folder therefore survives because no sweep ran, not because of its name.
    const std::string before = home.path("data/.kelvaris-tmp-Before123456");
    const std::string after = home.path("data/.kelvaris-tmp-After1234567");
    fs::create_directories(before + "/Sub");
    c.first();
    EXPECT_FALSE(fs::exists(before));
    fs::create_directories(after + "/Sub");
    c.second();
    EXPECT_TRUE(fs::exists(after + "/Sub"));
  }
}

// A migration stopped after its copy, before the rename that publishes it, as
// a crash stops it: the copy stays in a folder of the editor's own name until
// the next start, which removes it and migrates again.
TEST(LibraryRoot, AMigrationStoppedBeforeItsRenameIsRedoneAtTheNextStart) {
  constexpr int STOPPED = 42;
  LibraryHome home;
  LibraryHome::unset("KELVARIS_LIBRARY_HOME");
  std::string old = home.path("home/.local/share/com.kelvaris.editor/node-library");
  fs::create_directories(old + "/Sub");
  write_text(old + "/my.json", "top");
  write_text(old + "/Sub/n.json", "sub");
  const std::vector<std::string> copied{"Sub/", "Sub/n.json", "my.json"};

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set only in the child, so the parent's own call further down runs the migration to its end.
    // _exit runs no destructors, which leaves the disk as a crash would.
    library::migration_copied = [] { _exit(STOPPED); };
    library::root();
    // Reached only if the hook never ran; status 0 instead of 42 then fails the check in the
    // parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), STOPPED);
  const std::string data = home.path("home/.kelvaris");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename().string());
  // A single entry means that the staging folder is there and node-library is not yet. Its
  // contents are already complete, so the stop came between the copy and the rename.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(file_io::is_temporary_name(names[0])) << names[0];
  EXPECT_EQ(tree(data + "/" + names[0]), copied);

  auto root = library::root();
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(tree(root.value()), copied);
  // Three copied entries plus node-library itself make 4; a staging folder left over from the
  // stopped run would add to that.
  EXPECT_EQ(tree(data).size(), copied.size() + 1) << "only the root is left in the data folder";
}

TEST(LibraryCacheAccount, KeyRulesAndReplacement) {
  LibraryHome home;
  CommandHarness c;
  const std::string key(64, 'a');
  // One character short, one too long, and the right length with a letter that is not a
  // hexadecimal digit.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    EXPECT_EQ(c.call("library_cache_account", {{"key", bad}, {"contents", "{}"}}).error, "云端节点库账号标识无效。");
  }
  // The key is checked before anything is created, so refused calls don't even leave a data
  // folder.
  EXPECT_FALSE(fs::exists(home.path("data")));

  ASSERT_EQ(c.call("library_cache_account", {{"key", key}, {"contents", "first"}}).kind, dispatcher::Reply::Kind::Json);
  ASSERT_FALSE(library::cache_account(key, "second"));
  // Capital digits are accepted and kept as they are, so this key gets a file of its own and the
  // text "second" under the small-letter key stays.
  std::string upper(64, 'A');
  ASSERT_FALSE(library::cache_account(upper, "upper"));
  EXPECT_EQ(tree(home.path("data")), (std::vector<std::string>{"cloud-libraries/", "cloud-libraries/" + upper + ".json",
                                                               "cloud-libraries/" + key + ".json"}));
  EXPECT_EQ(read_text(home.path("data/cloud-libraries/" + key + ".json")), "second");

  fs::remove_all(home.path("data/cloud-libraries"));
  TempDir outside;
  // The copies' folder replaced by a link must be refused, not followed; the last check confirms
  // that nothing was written where it points.
  fs::create_symlink(outside.path(), home.path("data/cloud-libraries"));
  EXPECT_EQ(library::cache_account(key, "x").value_or(""), library::LINK_OR_OUTSIDE);
  fs::remove(home.path("data/cloud-libraries"));
  write_text(home.path("data/cloud-libraries"), "a file");
  EXPECT_EQ(library::cache_account(key, "x").value_or(""), library::NOT_A_FOLDER);
  EXPECT_TRUE(outside.names().empty());
}
