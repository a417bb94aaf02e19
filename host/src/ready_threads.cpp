#include "ready_threads.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ready_threads {
namespace {

// Each thread waits on a condition of its own, woken only for work it was
// given: work never waits in a queue, and no wake-up meant for one thread can
// go to another.
struct Slot {
  std::condition_variable wake;
  std::function<void()> work;
};

struct Threads {
  std::mutex mutex;
  std::vector<Slot*> free;  // the threads waiting for work
};

// Never freed: the ready threads hold it for ever. A forked child forgets it,
// locks and all, since none of its threads came along.
std::atomic<Threads*> threads{nullptr};
std::mutex starting;

void serve(Threads* t, Slot* slot) {
  std::unique_lock lock(t->mutex);
  for (;;) {
    t->free.push_back(slot);
    slot->wake.wait(lock, [slot] { return static_cast<bool>(slot->work); });
    std::function<void()> next = std::move(slot->work);
    slot->work = nullptr;
    lock.unlock();
    next();
    next = nullptr;  // what it held goes before the thread says it is free
    lock.lock();
  }
}

}  // namespace

void start() {
  static std::once_flag fork_handler;
  std::call_once(fork_handler, [] {
    pthread_atfork([] { starting.lock(); }, [] { starting.unlock(); },
                   [] {
                     threads = nullptr;
                     starting.unlock();
                   });
  });
  std::lock_guard lock(starting);
  if (threads) return;
  auto* t = new Threads;
  t->free.reserve(COUNT);
  threads = t;  // none is free until it waits
  // The caller starts one thread and that one the others: a thread's start
  // costs a few tenths of a millisecond here, kept off the caller's path.
  try {
    std::thread([t] {
      for (int i = 1; i < COUNT; i++) {
        try {
          std::thread(serve, t, new Slot).detach();
        } catch (const std::system_error&) {
          break;  // the work goes to other threads
        }
      }
      serve(t, new Slot);
    }).detach();
  } catch (const std::system_error&) {
  }
}

bool try_run(std::function<void()>&& work) {
  Threads* t = threads;
  if (!t) return false;
  Slot* slot;
  {
    std::lock_guard lock(t->mutex);
    if (t->free.empty()) return false;
    slot = t->free.back();
    t->free.pop_back();
    slot->work = std::move(work);
  }
  slot->wake.notify_one();
  return true;
}

int free_count() {
  Threads* t = threads;
  if (!t) return 0;
  std::lock_guard lock(t->mutex);
  return static_cast<int>(t->free.size());
}

}  // namespace ready_threads
