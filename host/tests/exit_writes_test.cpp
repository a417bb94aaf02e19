// The process exits once the window is gone: a save still writing then must
// finish first, and one that would start after must not leave half a file.
// Each case runs in a child process, which the exit ends as it ends the editor.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "command_support.h"
#include "file_io.h"
#include "png_export.h"
#include "test_support.h"

using dispatcher::Reply;
using json = nlohmann::json;

namespace {

const std::string OLD = R"({"format":"kelvaris","version":1,"nodes":[],"name":"old"})";
const std::string NEW = R"({"format":"kelvaris","version":1,"nodes":[],"name":"new"})";
const std::string IMAGE = std::string(png_export::PNG_SIGNATURE) + "new";

std::atomic<bool> writing = false;

// A slow disk: the write is under way, its bytes not yet in place.
void slow_write(const std::string&) {
  writing = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

struct Case {
  std::string name;
  std::string target;  // in the test's folder
  bool exists;         // before the write, with OLD in it
  std::string written;
  std::function<Reply(CommandHarness&, const std::string& target)> write;
};

std::vector<Case> cases() {
  return {
      {"a project saved over its file", "p.kelvaris", true, NEW,
       [](CommandHarness& h, const std::string& target) {
         return h.call("save_project", {{"path", target}, {"contents", NEW}});
       }},
      {"a project saved as a new file", "p.kelvaris", false, NEW,
       [](CommandHarness& h, const std::string& target) {
         h.dialogs.answer = target;
         return h.call("save_project_as", {{"contents", NEW}, {"filename", "p"}});
       }},
      {"a PNG export replacing a file", "p.png", true, IMAGE,
       [](CommandHarness& h, const std::string& target) {
         h.dialogs.answer = target;
         return h.call_raw("save_canvas_png", R"({"filename":"p"})" "\n" + IMAGE);
       }},
  };
}

// Runs `body` in a child process and answers its exit status.
int in_child(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> temporaries(const TempDir& dir) {
  std::vector<std::string> out;
  for (const std::string& name : dir.names())
    if (file_io::is_temporary_name(name)) out.push_back(name);
  return out;
}

}  // namespace

TEST(ExitWrites, AWriteUnderWayFinishesBeforeTheProcessExits) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file(c.target);
    if (c.exists) write_text(target, OLD);
    int status = in_child([&] {
      file_io::staged_step = slow_write;
      std::thread([&] {
        CommandHarness harness;
        c.write(harness, target);
      }).detach();
      while (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // What main does once the window is gone.
      file_io::finish_writes();
      return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_text(target), c.written);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>());
  }
}

TEST(ExitWrites, AWriteAskedForOnceTheProcessIsLeavingLeavesNothing) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file(c.target);
    if (c.exists) write_text(target, OLD);
    int status = in_child([&] {
      file_io::finish_writes();
      CommandHarness harness;
      Reply reply = c.write(harness, target);
      return reply.kind == Reply::Kind::Error ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the write was not refused";
    EXPECT_EQ(dir.names(), c.exists ? std::vector<std::string>{c.target} : std::vector<std::string>());
    if (c.exists) EXPECT_EQ(read_text(target), OLD);
  }
}
