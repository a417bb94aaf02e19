// The process tree a drawing runs in, held to its limits with stand-in
// drawings: a server past one picture's processor time is asked to end that
// picture's work and goes on; anything else past a limit is ended whole.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "picture_confine.h"
#include "picture_exit.h"
#include "picture_supervise.h"

namespace {

// What a picture may take beyond what the test program holds, which its
// forked drawing holds too.
constexpr size_t HEADROOM = size_t{64} << 20;
constexpr int64_t PICTURE_CPU_MS = 100;
// A stand-in's exit status when it was never stopped.
constexpr int NOT_STOPPED = 3;

// What the supervisor counts of this process: its resident anonymous and
// shared memory, not the pages of the files it maps, which grow with the
// libraries the tests before it touched.
size_t own_resident_bytes() {
  std::ifstream status("/proc/self/status");
  size_t bytes = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("RssAnon:") || line.starts_with("RssShmem:")) bytes += std::stoull(line.substr(9)) * 1024;
  }
  return bytes;
}

int64_t own_cpu_ms() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Spends processor time, touching `grow` more bytes of memory as it goes,
// until `asks` tells the number of the picture (when `answers`); false when
// that never came.
bool spend_until_asked(int asks, uint64_t picture, bool answers, size_t grow) {
  std::vector<char*> held;
  size_t touched = 0;
  for (int64_t until = own_cpu_ms() + 20000; own_cpu_ms() < until;) {
    uint64_t asked = 0;
    if (answers && asks >= 0 && read(asks, &asked, sizeof asked) == sizeof asked && asked == picture) {
      for (char* block : held) delete[] block;
      return true;
    }
    if (touched < grow) {
      constexpr size_t BLOCK = size_t{4} << 20;
      held.push_back(new char[BLOCK]);
      for (size_t i = 0; i < BLOCK; i += 4096) held.back()[i] = 1;
      touched += BLOCK;
    }
  }
  return false;
}

struct Case {
  const char* name;
  bool serving;
  bool answers;    // ends its picture when asked
  size_t grow;     // memory the picture takes
  int64_t cpu_ms;  // the picture's processor time
  int expected;
};

TEST(PictureSupervise, PicturesPastTheirLimits) {
  const size_t memory = own_resident_bytes() + HEADROOM;
  const Case cases[] = {
      {"a server that ends its picture goes on", true, true, 0, PICTURE_CPU_MS, 0},
      {"a server that does not end its picture is ended", true, false, 0, PICTURE_CPU_MS, picture::PAST_LIMIT},
      // Time enough that only its memory can end it, however busy the machine.
      {"a server past a picture's memory is ended", true, true, 2 * HEADROOM, 10000, picture::PAST_LIMIT},
      {"a one-shot drawing past its time is ended", false, true, 0, PICTURE_CPU_MS, picture::PAST_LIMIT},
  };
  for (const Case& c : cases) {
    auto stand_in = [&c](int asks, const std::function<void()>& begin, const std::function<void()>& end) {
      // Two pictures in turn: the second shows the drawing went on after the first.
      for (uint64_t picture = 1; picture <= 2; picture++) {
        begin();
        if (!spend_until_asked(asks, picture, c.answers, c.grow)) return NOT_STOPPED;
        end();
      }
      return 0;
    };
    int status = c.serving ? picture::supervise_turns(memory, [&](const picture::Turns& turns) {
      return stand_in(turns.asks, [&] { turns.begin(c.cpu_ms, memory); }, turns.end);
    })
                           : picture::supervise(c.cpu_ms, memory, [&](const std::function<void()>& begin) {
                               return stand_in(-1, begin, [] {});
                             });
    EXPECT_EQ(status, c.expected) << c.name;
  }
}

// The processes a drawing's usage is summed over: those below the one that
// asks, never itself or anything else on the machine.

// Tells `fd` a process id (this one's unless told) and waits to be killed.
[[noreturn]] void tell_and_wait(int fd, pid_t pid = getpid()) {
  (void)!write(fd, &pid, sizeof pid);
  for (;;) pause();
}

pid_t told(int fd) {
  pid_t pid = -1;
  EXPECT_EQ(read(fd, &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
  return pid;
}

constexpr int64_t SPENT_MS = 200;
constexpr size_t HELD = size_t{64} << 20;

void spend(int64_t cpu_ms) {
  for (int64_t until = own_cpu_ms() + cpu_ms; own_cpu_ms() < until;) {
  }
}

TEST(PictureUsage, CountsWhatThisProcessStartedAndNothingElse) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A busy process outside the tree: its parent is gone before it spins.
  pid_t middle = fork();
  if (middle == 0) {
    if (fork() == 0) {
      pid_t me = getpid();
      (void)!write(ready[1], &me, sizeof me);
      for (;;) {
      }
    }
    _exit(0);
  }
  waitpid(middle, nullptr, 0);
  pid_t outside = told(ready[0]);
  // The asking process's own spending and memory are not counted either.
  picture::Usage alone;
  {
    std::vector<char> held(HELD, 1);
    spend(SPENT_MS);
    alone = picture::descendants_usage();
  }
  kill(outside, SIGKILL);
  EXPECT_EQ(alone.processes, 0);
  EXPECT_EQ(alone.cpu_ms, 0);
  EXPECT_EQ(alone.memory_bytes, 0u);

  // A grandchild's spending and memory are, whichever thread started it.
  for (bool from_thread : {false, true}) {
    pid_t child = fork();
    if (child == 0) {
      auto start = [&] {
        if (fork() != 0) return;
        std::vector<char> own(HELD, 2);
        spend(SPENT_MS);
        tell_and_wait(ready[1]);
      };
      // The starting thread lives on: the kernel lists a process under the
      // thread that started it until that thread ends.
      if (from_thread)
        std::thread([&] {
          start();
          for (;;) pause();
        }).detach();
      else
        start();
      for (;;) pause();
    }
    pid_t grandchild = told(ready[0]);
    picture::Usage tree = picture::descendants_usage();
    EXPECT_EQ(tree.processes, 2) << "from a thread: " << from_thread;
    EXPECT_GE(tree.cpu_ms, SPENT_MS - 20) << "from a thread: " << from_thread;
    EXPECT_GE(tree.memory_bytes, HELD) << "from a thread: " << from_thread;
    kill(grandchild, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  close(ready[0]);
  close(ready[1]);
}

TEST(PictureUsage, KillDescendantsEndsTheWholeTree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    if (fork() == 0) tell_and_wait(ready[1]);
    for (;;) pause();
  }
  pid_t grandchild = told(ready[0]);
  int grandchild_ended = static_cast<int>(syscall(SYS_pidfd_open, grandchild, 0));
  ASSERT_GE(grandchild_ended, 0);
  picture::kill_descendants();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  pollfd ended = {grandchild_ended, POLLIN, 0};
  EXPECT_EQ(poll(&ended, 1, 10000), 1) << "the grandchild outlived the kill";
  close(grandchild_ended);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
