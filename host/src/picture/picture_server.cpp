#include "picture_server.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "picture_limits.h"

namespace picture_server {
namespace {

using picture_process::Ending;
using picture_process::number_text;

Ending replied(int status, std::string output = {}) {
  Ending ending;
  ending.status = status << 8;
  ending.output = std::move(output);
  return ending;
}

// A reply that is no reply: told as a program that wrote something other
// than a drawing.
Ending bad_reply() { return replied(0); }

// A server that answered another request than the one under way: told as a
// program killed for it.
Ending killed() {
  Ending ending;
  ending.status = SIGKILL;
  return ending;
}

}  // namespace

std::unique_ptr<Server> Server::start(const std::string& program, std::vector<std::string> environment,
                                      std::function<void()> gone) {
  std::unique_ptr<Server> server(new Server());
  int requests[2];
  // A socket for the requests: a server that is gone makes a send fail, not
  // raise a signal in the editor.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0) return nullptr;
  server->input_.reset(requests[0]);
  picture_process::Spec spec;
  spec.program = program;
  spec.args = {"--serve"};
  spec.environment = std::move(environment);
  spec.input.reset(requests[1]);
  // Until a request: a server writes nothing of its own.
  spec.output_limit = picture_limits::MAX_REQUEST_LINE;
  Server* self = server.get();
  server->process_ = picture_process::Process::start(
      std::move(spec), [self](Ending ending) { self->exited(std::move(ending)); },
      [self] { self->take_reply(self->process_->output()); });
  if (!server->process_) return nullptr;
  fcntl(server->input_.get(), F_SETFL, O_NONBLOCK);
  server->gone_ = std::move(gone);
  return server;
}

Server::~Server() {
  *live_ = false;
  if (input_source_) g_source_remove(std::exchange(input_source_, 0));
  process_.reset();  // its group killed, it reaped
}

void Server::draw(Request request, Done done) {
  done_ = std::move(done);
  output_limit_ = request.output_limit;
  // More than a reply can be ends it.
  process_->set_output_limit(output_limit_ + picture_limits::MAX_REQUEST_LINE + 1);
  process_->output().clear();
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
  process_->arm_backstop(request.backstop_ms);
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

bool Server::take_reply(std::string& received) {
  if (received.empty()) return false;
  if (!busy()) {
    // Written out of turn: no reply of a drawing.
    if (input_source_) g_source_remove(std::exchange(input_source_, 0));
    process_.reset();
    auto gone = gone_;
    gone();  // may destroy this
    return true;
  }
  auto feed = received.find('\n');
  if (feed == std::string::npos) {
    if (received.size() > picture_limits::MAX_REQUEST_LINE) end(bad_reply());
    return received.size() > picture_limits::MAX_REQUEST_LINE;
  }
  auto line = nlohmann::json::parse(received.substr(0, feed), nullptr, false);
  // Another request's reply, or none's, is no answer of this one: the
  // server is not what the editor thinks it is, and is ended.
  if (!line.is_object() || !line.contains("id") || line["id"] != request_id_) {
    end(killed());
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
  if (received.size() < feed + 1 + length) return false;
  if (received.size() > feed + 1 + length) {
    end(bad_reply());
    return true;
  }
  retiring_ = line.value("retiring", false);
  std::string output = received.substr(feed + 1);
  received.clear();
  if (process_) {
    process_->disarm_backstop();
    process_->set_output_limit(picture_limits::MAX_REQUEST_LINE);
  }
  if (input_source_) g_source_remove(std::exchange(input_source_, 0));
  bytes_.reset();
  // A failed picture's server goes on unless it said it retires.
  answer(replied(status, std::move(output)));  // may destroy this
  return true;
}

void Server::exited(Ending ending) {
  // Reaped; what it wrote before its end may hold its last reply.
  std::string received = std::move(ending.output);
  ending.output.clear();
  // Its processor time is all its pictures', not the one under way's.
  ending.cpu_ms = 0;
  auto live = live_;
  if (take_reply(received) && (!*live || !process_)) return;
  process_.reset();
  if (input_source_) g_source_remove(std::exchange(input_source_, 0));
  if (busy()) return answer(std::move(ending));  // may destroy this
  auto gone = gone_;
  gone();  // may destroy this
}

void Server::end(Ending ending) {
  if (input_source_) g_source_remove(std::exchange(input_source_, 0));
  process_.reset();  // its group killed, it reaped
  answer(std::move(ending));  // may destroy this
}

void Server::answer(Ending ending) {
  Done done = std::move(done_);
  done_ = nullptr;
  done(std::move(ending));  // may destroy this
}

}  // namespace picture_server
