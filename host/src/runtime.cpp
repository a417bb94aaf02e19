#include "runtime.h"

#include <condition_variable>
#include <mutex>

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
}

GlibRuntime::~GlibRuntime() {
  // Let running work finish; queued work is dropped with the process anyway.
  g_thread_pool_free(pool_, TRUE, TRUE);
}

void GlibRuntime::spawn_blocking(std::function<void()> work) {
  g_thread_pool_push(pool_, new Task(std::move(work)), nullptr);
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
