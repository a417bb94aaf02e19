#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "command_support.h"
#include "library_support.h"
#include "user_dirs.h"

namespace fs = std::filesystem;

namespace {

const std::string BUILTIN_SOURCE =
    R"({"format":"kelvaris-node","version":1,"id":"source","title":"Data Source","kind":"io"})";

// Every file below a folder, as relative paths, sorted.
std::vector<std::string> tree(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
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
  LibraryHome::unset("KELVARIS_LIBRARY_HOME");
  EXPECT_EQ(library::data_dir().value(), home.path("home/.kelvaris"));
  EXPECT_EQ(user_dirs::app_local_data_dir().value(), home.path("home/.local/share/com.kelvaris.editor"));
}

TEST(LibraryRoot, AnAbsoluteHomeIsCreatedAndNeverMigrated) {
  LibraryHome home;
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
  fs::create_directories(old + "/Basic/basic");
  fs::create_directories(old + "/Sub");
  write_text(old + "/Basic/01-source.json", BUILTIN_SOURCE);
  write_text(old + "/Basic/my.json", "basic");
  write_text(old + "/Basic/basic/deep.json", "deep");
  write_text(old + "/my.json", "top");
  write_text(old + "/Sub/Notes.JSON", "notes");
  write_text(old + "/Sub/.hidden.json", "hidden");
  write_text(old + "/Sub/readme.txt", "readme");
  chmod((old + "/Sub/Notes.JSON").c_str(), 0640);
  TempDir elsewhere;
  write_text(elsewhere.file("far.json"), "far");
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

  write_text(local + "/node-library-path.json", "\"relative/path\"");
  auto root = library::root();
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(tree(root.value()), std::vector<std::string>{"default.json"});

  fs::remove_all(home.path("home/.kelvaris"));
  write_text(local + "/node-library-path.json", nlohmann::json(home.path("named")).dump());
  root = library::root();
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(tree(root.value()), std::vector<std::string>{"named.json"});
}

TEST(LibraryRoot, ConcurrentFirstUseMakesOneRoot) {
  LibraryHome home;
  LibraryHome::unset("KELVARIS_LIBRARY_HOME");
  std::string old = home.path("home/.local/share/com.kelvaris.editor/node-library");
  fs::create_directories(old);
  for (int i = 0; i < 50; i++) write_text(old + "/n" + std::to_string(i) + ".json", std::to_string(i));
  std::vector<Outcome<std::string>> results(4, Outcome<std::string>::failure("not run"));
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&result] { result = library::root(); });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(tree(home.path("home/.kelvaris")).size(), 51u);
}

TEST(LibraryCacheAccount, KeyRulesAndReplacement) {
  LibraryHome home;
  CommandHarness c;
  const std::string key(64, 'a');
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    EXPECT_EQ(c.call("library_cache_account", {{"key", bad}, {"contents", "{}"}}).error, "云端节点库账号标识无效。");
  }
  EXPECT_FALSE(fs::exists(home.path("data")));

  ASSERT_EQ(c.call("library_cache_account", {{"key", key}, {"contents", "first"}}).kind, dispatcher::Reply::Kind::Json);
  ASSERT_FALSE(library::cache_account(key, "second"));
  std::string upper(64, 'A');
  ASSERT_FALSE(library::cache_account(upper, "upper"));
  EXPECT_EQ(tree(home.path("data")), (std::vector<std::string>{"cloud-libraries/", "cloud-libraries/" + upper + ".json",
                                                               "cloud-libraries/" + key + ".json"}));
  EXPECT_EQ(read_text(home.path("data/cloud-libraries/" + key + ".json")), "second");

  fs::remove_all(home.path("data/cloud-libraries"));
  TempDir outside;
  fs::create_symlink(outside.path(), home.path("data/cloud-libraries"));
  EXPECT_EQ(library::cache_account(key, "x").value_or(""), library::LINK_OR_OUTSIDE);
  fs::remove(home.path("data/cloud-libraries"));
  write_text(home.path("data/cloud-libraries"), "a file");
  EXPECT_EQ(library::cache_account(key, "x").value_or(""), library::NOT_A_FOLDER);
  EXPECT_TRUE(outside.names().empty());
}
