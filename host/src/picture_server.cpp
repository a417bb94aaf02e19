#include "picture_server.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <nlohmann/json.hpp>

#include "picture_limits.h"

namespace picture_server {
namespace {

using picture_child::Ending;

std::string number_text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

Ending exited(int status, std::string output = {}) {
  Ending ending;
  ending.status = status << 8;
  ending.output = std::move(output);
  return ending;
}

// A reply that is no reply: told as a program that wrote something other
// than a drawing.
Ending bad_reply() { return exited(0); }

}  // namespace

std::unique_ptr<Server> Server::start(const std::string& program, std::vector<std::string> environment,
                                      std::function<void()> gone) {
  std::unique_ptr<Server> server(new Server());
  int requests[2], replies[2];
  // A socket for the requests: a server that is gone makes a send fail, not
  // raise a signal in the editor.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0) return nullptr;
  server->input_.reset(requests[0]);
  OwnedFd their_input(requests[1]);
  if (pipe2(replies, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  server->output_.reset(replies[0]);
  OwnedFd their_output(replies[1]);
  fcntl(their_output.get(), F_SETFL, 0);
  pid_t pid = picture_child::spawn(program, {"--serve"}, environment, their_input.get(), their_output.get());
  if (pid < 0) return nullptr;
  server->pid_ = pid;
  server->pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!server->pidfd_) return nullptr;  // killed and reaped
  fcntl(server->input_.get(), F_SETFL, O_NONBLOCK);
  server->gone_ = std::move(gone);
  Server* self = server.get();
  self->output_source_ = g_unix_fd_add(self->output_.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                       on_output, self);
  self->exit_source_ = g_unix_fd_add(self->pidfd_.get(), G_IO_IN, on_exit, self);
  return server;
}

Server::~Server() {
  *live_ = false;
  remove_sources();
  if (pid_ > 0) kill_and_reap(nullptr);
}

void Server::remove_sources() {
  for (unsigned* source : {&output_source_, &input_source_, &exit_source_, &backstop_source_})
    if (*source) g_source_remove(std::exchange(*source, 0));
}

void Server::kill_and_reap(int* status) {
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);  // in case it left its group
  int ended = 0;
  while (waitpid(pid_, &ended, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (status) *status = ended;
}

void Server::draw(Request request, Done done) {
  done_ = std::move(done);
  output_limit_ = request.output_limit;
  received_.clear();
  bytes_ = std::move(request.bytes);
  size_t length = bytes_ ? bytes_->size() : 0;
  ++request_id_;
  calling_off_ = false;
  // What went of the last call-off goes whole before this request.
  request_ = call_off_sent_ > 0 ? call_off_.substr(call_off_sent_) : std::string();
  call_off_.clear();
  call_off_sent_ = 0;
  request_ += "{\"id\":" + std::to_string(request_id_) + ",\"box\":{\"width\":" + number_text(request.width) + ",\"height\":" + number_text(request.height) +
             "},\"scale\":" + number_text(request.scale) + ",\"cpuMs\":" + std::to_string(request.cpu_ms) +
             ",\"memory\":" + std::to_string(request.memory_bytes) + ",\"length\":" + std::to_string(length) + "}\n";
  sent_ = 0;
  bytes_sent_ = 0;
  backstop_source_ = g_timeout_add(static_cast<guint>(std::max(request.backstop_ms, 0)), on_backstop, this);
  if (write_request() && !all_sent()) input_source_ = g_unix_fd_add(input_.get(), G_IO_OUT, on_input, this);
}

void Server::call_off(Done instead) {
  done_ = std::move(instead);
  calling_off_ = true;
  call_off_ = "{\"end\":" + std::to_string(request_id_) + "}\n";
  // After the request and its bytes, on the same stream.
  if (!input_source_ && write_request() && !all_sent())
    input_source_ = g_unix_fd_add(input_.get(), G_IO_OUT, on_input, this);
}

bool Server::all_sent() const { return sent_ == request_.size() && !bytes_ && call_off_sent_ == call_off_.size(); }

bool Server::write_request() {
  auto send_part = [&](std::string_view part, size_t& done) {
    while (done < part.size()) {
      ssize_t n = send(input_.get(), part.data() + done, part.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      // Gone: its exit is what comes next.
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  };
  if (!send_part(request_, sent_)) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (bytes_ && !send_part(*bytes_, bytes_sent_)) return errno == EAGAIN || errno == EWOULDBLOCK;
  // All sent: the bytes are the program's now.
  bytes_.reset();
  if (!send_part(call_off_, call_off_sent_)) return errno == EAGAIN || errno == EWOULDBLOCK;
  return true;
}

gboolean Server::on_input(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<Server*>(data);
  if (self->write_request() && !self->all_sent()) return G_SOURCE_CONTINUE;
  self->input_source_ = 0;
  return G_SOURCE_REMOVE;
}

bool Server::read_available() {
  // More than a reply can be ends it at the next look.
  return picture_child::read_available(output_.get(), received_,
                                       output_limit_ + picture_limits::MAX_REQUEST_LINE + 1) != picture_child::Read::Ended;
}

bool Server::take_reply() {
  if (received_.empty()) return false;
  if (!busy()) {
    // Written out of turn: no reply of a drawing.
    remove_sources();
    kill_and_reap(nullptr);
    auto gone = gone_;
    gone();
    return true;
  }
  auto feed = received_.find('\n');
  if (feed == std::string::npos) {
    if (received_.size() > picture_limits::MAX_REQUEST_LINE) end(bad_reply());
    return received_.size() > picture_limits::MAX_REQUEST_LINE;
  }
  auto line = nlohmann::json::parse(received_.substr(0, feed), nullptr, false);
  // Another request's reply, or none's, is no answer of this one: the
  // server is not what the editor thinks it is, and is ended.
  if (!line.is_object() || !line.contains("id") || line["id"] != request_id_) {
    end_as_reaped();
    return true;
  }
  if (!line.contains("status") || !line["status"].is_number_integer() ||
      !line.contains("length") || !line["length"].is_number_unsigned()) {
    end(bad_reply());
    return true;
  }
  int status = line["status"].get<int>();
  auto length = line["length"].get<size_t>();
  if (status < 0 || status > 0xff || (status != 0 && length != 0)) {
    end(bad_reply());
    return true;
  }
  if (length > output_limit_) {
    Ending ending;
    ending.how = Ending::How::TooMuchOutput;
    end(std::move(ending));
    return true;
  }
  if (received_.size() < feed + 1 + length) return false;
  if (received_.size() > feed + 1 + length) {
    end(bad_reply());
    return true;
  }
  retiring_ = line.value("retiring", false);
  std::string output = received_.substr(feed + 1);
  received_.clear();
  if (backstop_source_) g_source_remove(std::exchange(backstop_source_, 0));
  if (input_source_) g_source_remove(std::exchange(input_source_, 0));
  bytes_.reset();
  Done done = std::move(done_);
  done_ = nullptr;
  // A failed picture's server goes on unless it said it retires.
  done(exited(status, std::move(output)));  // may destroy this
  return true;
}

gboolean Server::on_output(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<Server*>(data);
  bool open = self->read_available();
  auto live = self->live_;
  if (self->take_reply() && (!*live || !self->output_source_)) return G_SOURCE_REMOVE;
  if (open) return G_SOURCE_CONTINUE;
  // Its end: the exit is what is waited for now.
  self->output_source_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean Server::on_backstop(gpointer data) {
  auto* self = static_cast<Server*>(data);
  self->backstop_source_ = 0;
  Ending ending;
  ending.how = Ending::How::Backstop;
  self->end(std::move(ending));
  return G_SOURCE_REMOVE;
}

gboolean Server::on_exit(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<Server*>(data);
  self->exit_source_ = 0;
  // What it wrote before its end is in the pipe.
  if (self->output_) self->read_available();
  auto live = self->live_;
  if (self->take_reply() && (!*live || self->pid_ < 0)) return G_SOURCE_REMOVE;
  // It has ended, after its last reply if one came.
  self->remove_sources();
  int status = 0;
  self->kill_and_reap(&status);
  if (self->busy()) {
    Done done = std::move(self->done_);
    self->done_ = nullptr;
    Ending ending;
    ending.status = status;
    done(std::move(ending));  // may destroy this
    return G_SOURCE_REMOVE;
  }
  auto gone = self->gone_;
  gone();  // may destroy this
  return G_SOURCE_REMOVE;
}

void Server::end_as_reaped() {
  remove_sources();
  Ending ending;
  if (pid_ > 0) kill_and_reap(&ending.status);
  Done done = std::move(done_);
  done_ = nullptr;
  done(std::move(ending));  // may destroy this
}

void Server::end(Ending ending) {
  remove_sources();
  if (pid_ > 0) kill_and_reap(nullptr);
  Done done = std::move(done_);
  done_ = nullptr;
  done(std::move(ending));  // may destroy this
}

}  // namespace picture_server
