#pragma once
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

// A few threads started ahead and kept waiting for the life of the process, so
// that work handed to another thread does not wait for one to start: on a
// busy virtual machine a thread's start and its first pages cost milliseconds,
// which a command's first call would otherwise pay. Work is only ever given to
// a thread that is free, never queued behind one that is busy (a worker may
// wait minutes on a dialog); callers go elsewhere when none is free.
namespace ready_threads {

// How many threads start: a command's body and the work it runs beside itself.
inline constexpr int COUNT = 2;

// Starts the threads unless they run already; a child forked from this process
// has none of them until it starts its own. Returns at once.
void start();

// Hands `work` to a free ready thread; false, leaving `work` as it was, when
// none is free or none started.
bool try_run(std::function<void()>&& work);

// How many ready threads are waiting for work (for tests).
int free_count();

// The answer of work run beside the caller. Like std::async's, it waits for
// the work when dropped unanswered, so that nothing the work reads goes first.
template <class R>
class Pending {
 public:
  explicit Pending(std::future<R> answer) : answer_(std::move(answer)) {}
  Pending(Pending&&) = default;
  Pending& operator=(Pending&&) = delete;
  ~Pending() {
    if (answer_.valid()) answer_.wait();
  }
  R get() { return answer_.get(); }

 private:
  std::future<R> answer_;
};

// Runs `work` beside the caller: on a ready thread when one is free, else on a
// thread of its own, else, when no thread starts, on the caller's at get().
template <class F>
auto beside(F work) -> Pending<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto shared = std::make_shared<F>(std::move(work));
  auto task = std::make_shared<std::packaged_task<R()>>([shared] { return (*shared)(); });
  std::future<R> answer = task->get_future();
  if (try_run([task] { (*task)(); })) return Pending<R>(std::move(answer));
  try {
    return Pending<R>(std::async(std::launch::async, [shared] { return (*shared)(); }));
  } catch (const std::system_error&) {
    return Pending<R>(std::async(std::launch::deferred, [shared] { return (*shared)(); }));
  }
}

}  // namespace ready_threads
