// Writes stopped before their rename, as a crash stops them: the temporary
// file each one leaves bears the editor's own name, stays while it may still
// be a write under way, and goes at the next sweep of its folder once stale.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "command_support.h"
#include "file_io.h"
#include "library_support.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int STOPPED = 42;

// Runs `write` in a child process that stops once its temporary file is
// written in full, before the rename would put it in place.
void stop_before_rename(const std::function<void()>& write) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    file_io::staged_step = [](const std::string&) { _exit(STOPPED); };
    write();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), STOPPED) << "the write never reached its rename";
}

std::vector<std::string> temporaries_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (file_io::is_temporary_name(entry.path().filename().string())) out.push_back(entry.path().string());
  return out;
}

// Runs one command and expects it to succeed.
void run(const std::string& command, const json& args) {
  CommandHarness harness;
  dispatcher::Reply reply = harness.call(command, args);
  EXPECT_NE(reply.kind, dispatcher::Reply::Kind::Error) << command << ": " << reply.error;
}

const std::string KEY(64, 'a');
const std::string EVENT_ID = "0a9c3b4e-1111-4222-8333-444455556666";
const std::string QUEUE = "home/.local/share/com.kelvaris.editor/telemetry/desktop/events";

}  // namespace

TEST(CrashLeftovers, AWriteStoppedBeforeItsRenameIsSweptOnceStale) {
  struct Case {
    std::string name;
    std::string folder;  // where the write stages its file, below the test's home
    std::string target;  // the file it would have made
    std::function<void()> write;
    std::function<void()> sweep;
  };
  const std::function<void()> list_library = [] { run("library_list", json::object()); };
  const Case cases[] = {
      {"a new node file", "data/node-library", "data/node-library/n.json",
       [] { run("library_edit", {{"action", "write"}, {"path", "n.json"}, {"contents", node_text("n", "N")}}); },
       list_library},
      {"a node file deep in the library", "data/node-library/A/B", "data/node-library/A/B/n.json",
       [] { run("library_edit", {{"action", "write"}, {"path", "A/B/n.json"}, {"contents", node_text("n", "N")}}); },
       list_library},
      {"a cloud library copy", "data/cloud-libraries", "data/cloud-libraries/" + KEY + ".json",
       [] { run("library_cache_account", {{"key", KEY}, {"contents", "{}"}}); },
       [] { run("library_cache_account", {{"key", std::string(64, 'b')}, {"contents", "{}"}}); }},
      {"a telemetry event", QUEUE, QUEUE + "/" + EVENT_ID + ".json",
       [] { run("telemetry_put", {{"event", {{"source", "desktop"}, {"event_id", EVENT_ID}}}}); },
       [] { run("telemetry_list", json::object()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryHome home;
    fs::create_directories(home.in_root("A/B"));
    stop_before_rename(c.write);
    std::vector<std::string> left = temporaries_in(home.path(c.folder));
    ASSERT_EQ(left.size(), 1u) << "the stopped write left no temporary file of the editor's";
    EXPECT_FALSE(read_text(left[0]).empty()) << "written in full before the stop";
    EXPECT_FALSE(fs::exists(home.path(c.target)));

    c.sweep();
    EXPECT_TRUE(fs::exists(left[0])) << "a fresh temporary file may be a write under way";
    make_older(left[0], 11);
    c.sweep();
    EXPECT_FALSE(fs::exists(left[0]));
  }
}
