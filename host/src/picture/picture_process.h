#pragma once
#include <glib.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "owned_fd.h"

// The one road by which the editor runs its drawing program, whether for one
// picture or as a server of many: one spawn, one watch of its exit and its
// output on the default GLib main context (nothing blocks a thread while it
// runs), one wall-clock backstop. The program gets a process group of its own,
// which is killed before the program is reaped on every path, so nothing it
// started outlives it.
namespace picture_process {

// A number as the program reads it, in an argument or a request.
std::string number_text(double value);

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
  size_t output_limit = 0;               // holding more output than this ends it
  int backstop_ms = 0;                   // wall clock from its start; 0: none until armed
};

struct Ending {
  enum class How {
    Exited,    // `status` says how
    Backstop,  // killed at the wall-clock backstop
    TooMuchOutput,
  } how = How::Exited;
  int status = 0;      // as waitpid gives it
  long cpu_ms = 0;     // processor time of the program and what it reaped
  std::string output;  // what it wrote and was not taken, unless it wrote too much
};

using Done = std::function<void(Ending)>;
// More output came; what is held is output(), which the callee may take from.
using Output = std::function<void()>;

class Process {
 public:
  // Starts the program, or nothing when it cannot be started; `done` is
  // called once on the main context when it has ended and been reaped, never
  // after the Process is destroyed, and may destroy it; so may `output`. Must
  // be called on the main thread, which a death signal of the program's own
  // follows.
  static std::unique_ptr<Process> start(Spec spec, Done done, Output output = nullptr);
  // Kills the group and reaps the program if it still runs; `done` is not called.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  std::string& output() { return ending_.output; }
  void set_output_limit(size_t limit) { output_limit_ = limit; }
  // Past `ms` of wall clock from now the group is killed, and the end told
  // as the backstop's; replaces any backstop armed before.
  void arm_backstop(int ms);
  void disarm_backstop();

 private:
  Process() = default;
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
  Output on_more_;
  // False once destroyed: a watch whose callee may have destroyed it looks here.
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

}  // namespace picture_process
