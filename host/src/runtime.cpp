#include "runtime.h"

#include <condition_variable>
#include <mutex>

#include "ready_threads.h"

namespace {

using Task = std::function<void()>;

void run_pool_task(gpointer data, gpointer) {
  auto* task = static_cast<Task*>(data);
  (*task)();
  delete task;
}

gboolean run_main_task(gpointer data) {
  auto* task = static_cast<Task*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

GlibRuntime::GlibRuntime(int workers) {
  pool_ = g_thread_pool_new(run_pool_task, nullptr, workers, FALSE, nullptr);
  ready_threads::start();
}

GlibRuntime::~GlibRuntime() {
  // Let running work finish; queued work is dropped with the process anyway.
  g_thread_pool_free(pool_, TRUE, TRUE);
  std::unique_lock lock(ready_mutex_);
  ready_idle_.wait(lock, [this] { return on_ready_ == 0; });
}

void GlibRuntime::ready_done() {
  std::lock_guard lock(ready_mutex_);
  if (--on_ready_ == 0) ready_idle_.notify_all();
}

void GlibRuntime::spawn_blocking(std::function<void()> work) {
  // The pool starts a thread when none of its own waits, and lets its threads
  // go after a while idle: a ready thread, when one is free, saves the start.
  auto* task = new Task(std::move(work));
  {
    std::lock_guard lock(ready_mutex_);
    on_ready_++;
  }
  bool handed = ready_threads::try_run([this, task] {
    run_pool_task(task, nullptr);
    ready_done();
  });
  if (handed) return;
  ready_done();
  g_thread_pool_push(pool_, task, nullptr);
}

void GlibRuntime::post_to_main(std::function<void()> task) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_task, new Task(std::move(task)), free_task);
}

void GlibRuntime::run_on_main_and_wait(std::function<void()> task) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  post_to_main([&] {
    task();
    std::lock_guard lock(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}
