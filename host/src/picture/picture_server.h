#pragma once
#include <glib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "owned_fd.h"
#include "picture_process.h"

// A drawing program kept running to draw one SVG after another (its serving
// mode), run and watched as every drawing program is: this adds only the
// requests that go in and the replies that come out.
namespace picture_server {

struct Request {
  double width = 0;
  double height = 0;
  double scale = 1;
  int cpu_ms = 0;
  size_t memory_bytes = 0;
  std::shared_ptr<const std::string> bytes;
  size_t output_limit = 0;  // a longer reply ends the server
  int backstop_ms = 0;      // wall clock of this drawing; past it the server is killed
};

// How a drawing ended, told as a one-shot program's end is: exited with the
// reply's status (0 with the drawing as output), or the server's own exit
// status when it ended without replying.
using Done = std::function<void(picture_process::Ending)>;

class Server {
 public:
  // Starts the program in its serving mode, or nothing. `gone` is called on
  // the main context when the server ends between drawings; the owner then
  // destroys it.
  static std::unique_ptr<Server> start(const std::string& program, std::vector<std::string> environment,
                                       std::function<void()> gone);
  // Kills the group and reaps the program if it still runs.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Sends one drawing to an idle server; `done` is called once on the main
  // context, never after the Server is destroyed, and may destroy it. After
  // any end but a reply the server has ended (`alive` is false); a reply of
  // a picture past its limit leaves it serving unless it retires.
  void draw(Request request, Done done);
  // Tells the server to end the drawing under way with its web process and
  // go on; `instead` takes that drawing's end in place of its `done`. A reply
  // that crossed the call-off ends it as well.
  void call_off(Done instead);
  bool busy() const { return static_cast<bool>(done_); }
  // Busy ending a drawing called off: idle again soon, unless it ends.
  bool calling_off() const { return busy() && calling_off_; }
  // False once it has ended or said it retires after the drawing it answered.
  bool alive() const { return pid() > 0 && !retiring_; }
  pid_t pid() const { return process_ ? process_->pid() : -1; }

 private:
  Server() = default;
  static gboolean on_input(gint fd, GIOCondition condition, gpointer self);
  bool write_request();   // false when the program cannot take it
  bool all_sent() const;
  // Looks for a whole reply in `received`; answers it (and true) when one
  // came or the output went wrong.
  bool take_reply(std::string& received);
  void exited(picture_process::Ending ending);
  void end(picture_process::Ending ending);  // kills, reaps and answers
  void answer(picture_process::Ending ending);

  std::unique_ptr<picture_process::Process> process_;  // none once it has ended
  OwnedFd input_;
  unsigned input_source_ = 0;
  uint64_t request_id_ = 0;  // of the drawing under way; each request has its own
  std::string request_;      // what is still to be sent
  size_t sent_ = 0;
  bool calling_off_ = false;
  std::string call_off_;  // sent after the request, when it is called off
  size_t call_off_sent_ = 0;
  std::shared_ptr<const std::string> bytes_;
  size_t bytes_sent_ = 0;
  size_t output_limit_ = 0;
  bool retiring_ = false;
  Done done_;
  std::function<void()> gone_;
  // False once destroyed: a callee that may have destroyed it looks here.
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

}  // namespace picture_server
