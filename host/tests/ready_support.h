#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ready_threads.h"

// Starts the ready threads and waits (a minute at most, for a busy machine)
// until every one of them waits for work.
inline bool ready_threads_all_free() {
  ready_threads::start();
  for (int i = 0; i < 6000 && ready_threads::free_count() < ready_threads::COUNT; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ready_threads::free_count() == ready_threads::COUNT;
}

// A gate that work waits at until it opens.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Keeps every free ready thread waiting until dropped, so that work handed
// over meanwhile goes to threads of its own.
class ReadyThreadsHeld {
 public:
  ReadyThreadsHeld() {
    auto gate = gate_;
    while (ready_threads::try_run([gate] { gate->wait(); })) held_++;
  }
  ~ReadyThreadsHeld() { gate_->open(); }
  int held() const { return held_; }

 private:
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  int held_ = 0;
};

// Where work beside the caller runs, for tests that take both ways.
enum class Beside { ReadyThread, OwnThread };

inline std::string name_of(Beside way) { return way == Beside::ReadyThread ? "on a ready thread" : "on a thread of its own"; }
