#pragma once
#include <glib.h>

#include <condition_variable>
#include <mutex>

#include "dispatcher.h"

// Blocking work on the process's ready threads when one is free, else on a
// GLib thread pool; answers handed back to the default main context, where the
// web view lives. Constructing it starts the ready threads.
class GlibRuntime : public dispatcher::Runtime {
 public:
  explicit GlibRuntime(int workers = 16);
  ~GlibRuntime() override;
  GlibRuntime(const GlibRuntime&) = delete;
  GlibRuntime& operator=(const GlibRuntime&) = delete;

  void spawn_blocking(std::function<void()> work) override;
  void post_to_main(std::function<void()> task) override;

  // Runs a task on the main thread and waits for it: for native dialogs
  // opened from blocking work. Must not be called on the main thread.
  void run_on_main_and_wait(std::function<void()> task);

 private:
  void ready_done();

  GThreadPool* pool_;
  // Work handed to the process's ready threads rather than the pool, which the
  // destructor waits for as it waits for the pool's.
  std::mutex ready_mutex_;
  std::condition_variable ready_idle_;
  int on_ready_ = 0;
};
