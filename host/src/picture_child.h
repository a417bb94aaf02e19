#pragma once
#include <glib.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "owned_fd.h"

// One run of a program whose standard output and exit are watched on the
// default GLib main context: nothing blocks a thread while it runs. The
// program gets a process group of its own, which is killed before the program
// is reaped on every path, so nothing it started outlives it.
namespace picture_child {

// Starts `program` in a process group of its own with `input` and `output`
// as its standard input and output (standard error goes nowhere) and the
// editor's environment with `environment` set over it; -1 when it cannot.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, int input, int output);

// What reading a non-blocking pipe came to.
enum class Read {
  Blocked,  // all there is for now has been read
  Ended,    // the writer closed it, or it failed
  Over,     // more than `most` bytes are held: the last read went in whole
};
// Appends what `fd` holds to `into` until the pipe is empty or ends, or
// `into` holds more than `most`.
Read read_available(int fd, std::string& into, size_t most);

struct Spec {
  std::string program;
  std::vector<std::string> args;         // after the program's own name
  std::vector<std::string> environment;  // NAME=value, set over the editor's own
  OwnedFd input;                         // its standard input
  size_t output_limit = 0;               // more output than this ends it
  int backstop_ms = 0;                   // wall clock; past it the group is killed
};

struct Ending {
  enum class How {
    Exited,    // `status` says how
    Backstop,  // killed at the wall-clock backstop
    TooMuchOutput,
  } how = How::Exited;
  int status = 0;      // as waitpid gives it
  long cpu_ms = 0;     // processor time of the program and what it reaped
  std::string output;  // all of it unless it wrote too much
};

using Done = std::function<void(Ending)>;

class Child {
 public:
  // Starts the program, or nothing when it cannot be started; `done` is
  // called once on the main context when it has ended and been reaped, never
  // after the Child is destroyed. Must be called on the main thread,
  // which a death signal of the program's own follows.
  static std::unique_ptr<Child> start(Spec spec, Done done);
  // Kills the group and reaps the program if it still runs.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

 private:
  Child() = default;
  static gboolean on_output(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_exit(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_backstop(gpointer self);
  bool read_available();  // false once the output has ended or overflowed
  void kill_group();
  void finish();
  void remove_sources();

  pid_t pid_ = -1;  // -1 once reaped
  OwnedFd pidfd_, output_;
  unsigned output_source_ = 0, exit_source_ = 0, backstop_source_ = 0;
  size_t output_limit_ = 0;
  Ending ending_;
  Done done_;
};

}  // namespace picture_child
