#include "ready_threads.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "ready_support.h"
#include "runtime.h"

namespace {

// Work goes only to a thread that is free: with every ready thread busy it is
// refused and left as it was, for the caller to run elsewhere.
TEST(ReadyThreads, WorkGoesOnlyToAFreeThread) {
  ASSERT_TRUE(ready_threads_all_free());
  auto gate = std::make_shared<Gate>();
  std::mutex m;
  std::vector<std::thread::id> ran_on;
  for (int i = 0; i < ready_threads::COUNT; i++) {
    ASSERT_TRUE(ready_threads::try_run([&, gate] {
      {
        std::lock_guard lock(m);
        ran_on.push_back(std::this_thread::get_id());
      }
      gate->wait();
    }));
  }
  bool ran = false;
  std::function<void()> refused = [&ran] { ran = true; };
  EXPECT_FALSE(ready_threads::try_run(std::move(refused)));
  ASSERT_TRUE(refused);
  refused();
  EXPECT_TRUE(ran);

  gate->open();
  ASSERT_TRUE(ready_threads_all_free());
  std::lock_guard lock(m);
  ASSERT_EQ(ran_on.size(), size_t(ready_threads::COUNT));
  EXPECT_NE(ran_on[0], ran_on[1]);
  for (auto id : ran_on) EXPECT_NE(id, std::this_thread::get_id());
}

// A forked child has none of its parent's threads: nothing is handed to them,
// and the child's own start gives it threads that run its work.
TEST(ReadyThreads, AForkedChildStartsItsOwn) {
  ASSERT_TRUE(ready_threads_all_free());
  pid_t child = fork();
  if (child == 0) {
    if (ready_threads::try_run([] {})) _exit(1);
    if (!ready_threads_all_free()) _exit(2);
    std::promise<std::thread::id> ran;
    if (!ready_threads::try_run([&ran] { ran.set_value(std::this_thread::get_id()); })) _exit(3);
    _exit(ran.get_future().get() != std::this_thread::get_id() ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Work beside the caller answers from another thread either way, and an
// answer dropped unread still waits for the work, which reads the caller's data.
TEST(ReadyThreads, BesideRunsElsewhereAndIsWaitedFor) {
  ASSERT_TRUE(ready_threads_all_free());
  for (Beside way : {Beside::ReadyThread, Beside::OwnThread}) {
    SCOPED_TRACE(name_of(way));
    std::optional<ReadyThreadsHeld> held;
    if (way == Beside::OwnThread) {
      held.emplace();
      ASSERT_EQ(held->held(), ready_threads::COUNT);
    }
    auto answer = ready_threads::beside([] { return std::this_thread::get_id(); });
    EXPECT_NE(answer.get(), std::this_thread::get_id());

    std::atomic<bool> done{false};
    {
      std::string data = "caller's";
      auto dropped = ready_threads::beside([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = data == "caller's";
      });
    }
    EXPECT_TRUE(done);
    held.reset();
    ASSERT_TRUE(ready_threads_all_free());
  }
}

// The runtime's blocking work runs while every ready thread is busy (on the
// pool), and the runtime, dropped, waits for the work it gave a ready thread.
TEST(GlibRuntimeReady, BusyThreadsDoNotHoldWorkAndDropWaits) {
  ASSERT_TRUE(ready_threads_all_free());
  std::atomic<bool> done{false};
  {
    GlibRuntime runtime(2);
    runtime.spawn_blocking([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = true;
    });
  }
  EXPECT_TRUE(done);

  ASSERT_TRUE(ready_threads_all_free());
  ReadyThreadsHeld held;
  ASSERT_EQ(held.held(), ready_threads::COUNT);
  GlibRuntime runtime(2);
  std::promise<void> ran;
  runtime.spawn_blocking([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
}

}  // namespace
