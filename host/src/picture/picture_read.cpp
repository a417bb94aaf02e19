#include "picture_read.h"

#include <gio/gio.h>

#include <optional>

#include "media.h"

namespace picture_read {

// Shared by the reading thread (path, limit, reader, result) and the main
// context (the rest), which alone deletes it, once the thread is done.
struct State {
  Read* owner = nullptr;  // nothing once called off
  std::string path;
  size_t limit = 0;
  Reader reader;
  Done done;
  std::optional<Outcome<std::string>> result;

  static void run(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* state = static_cast<State*>(data);
    state->result = state->reader(state->path, state->limit);
    g_task_return_boolean(task, TRUE);
  }

  static void answer(GObject*, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<State*>(g_task_get_task_data(G_TASK(result)));
    (void)data;
    Done done = std::move(state->done);
    Outcome<std::string> out = std::move(*state->result);
    bool called_off = !state->owner;
    if (state->owner) state->owner->state_ = nullptr;
    delete state;
    if (!called_off) done(std::move(out));
  }
};

Read::Read(std::string path, size_t limit, Reader reader, Done done) {
  auto* state = new State;
  state->owner = this;
  state->path = std::move(path);
  state->limit = limit;
  state->reader = reader ? std::move(reader) : Reader(media::read_image);
  state->done = std::move(done);
  state_ = state;
  GTask* task = g_task_new(nullptr, nullptr, State::answer, nullptr);
  g_task_set_task_data(task, state, nullptr);
  g_task_run_in_thread(task, State::run);
  g_object_unref(task);
}

Read::~Read() {
  if (state_) state_->owner = nullptr;
}

}  // namespace picture_read
