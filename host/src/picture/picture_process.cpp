#include "picture_process.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

extern char** environ;

namespace picture_process {
namespace {

constexpr size_t READ_CHUNK = 64 * 1024;

// The editor's environment with `own` set over it.
std::vector<std::string> environment_with(const std::vector<std::string>& own) {
  std::vector<std::string> env = own;
  for (char** entry = environ; *entry; entry++) {
    std::string_view text = *entry;
    bool replaced = std::any_of(own.begin(), own.end(), [&](const std::string& e) {
      return text.starts_with(std::string_view(e).substr(0, e.find('=') + 1));
    });
    if (!replaced) env.emplace_back(text);
  }
  return env;
}

long microseconds(const timeval& t) { return static_cast<long>(t.tv_sec) * 1000000 + t.tv_usec; }

// Starts `program` in a process group of its own with `input` and `output`
// as its standard input and output (standard error goes nowhere) and the
// editor's environment with `environment` set over it; -1 when it cannot.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, int input, int output) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment_with(environment);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own, so a kill reaches whatever it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

}  // namespace

std::string number_text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::unique_ptr<Process> Process::start(Spec spec, Done done, Output output) {
  std::unique_ptr<Process> process(new Process());
  int ends[2];
  if (!spec.input || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  process->output_.reset(ends[0]);
  OwnedFd to_parent(ends[1]);
  // The program's end blocks as a plain pipe does.
  fcntl(to_parent.get(), F_SETFL, 0);

  pid_t pid = spawn(spec.program, spec.args, spec.environment, spec.input.get(), to_parent.get());
  if (pid < 0) return nullptr;
  process->pid_ = pid;
  // Only the program holds the pipe's other end now.
  to_parent.reset();
  spec.input.reset();
  process->pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!process->pidfd_) {
    process.reset();  // killed and reaped
    return nullptr;
  }

  process->output_limit_ = spec.output_limit;
  process->done_ = std::move(done);
  process->on_more_ = std::move(output);
  Process* self = process.get();
  process->output_source_ = g_unix_fd_add(self->output_.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                        on_output, self);
  process->exit_source_ = g_unix_fd_add(self->pidfd_.get(), G_IO_IN, on_exit, self);
  if (spec.backstop_ms > 0) process->arm_backstop(spec.backstop_ms);
  return process;
}

Process::~Process() {
  *live_ = false;
  remove_sources();
  if (pid_ > 0) {
    kill_group();
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void Process::remove_sources() {
  for (unsigned* source : {&output_source_, &exit_source_, &backstop_source_})
    if (*source) g_source_remove(std::exchange(*source, 0));
}

void Process::arm_backstop(int ms) {
  disarm_backstop();
  backstop_source_ = g_timeout_add(static_cast<guint>(std::max(ms, 0)), on_backstop, this);
}

void Process::disarm_backstop() {
  if (backstop_source_) g_source_remove(std::exchange(backstop_source_, 0));
}

void Process::kill_group() {
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);  // in case it left its group
}

Read read_available(int fd, std::string& into, size_t most) {
  char chunk[READ_CHUNK];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return Read::Blocked;
    if (n <= 0) return Read::Ended;
    into.append(chunk, static_cast<size_t>(n));
    if (into.size() > most) return Read::Over;
  }
}

bool Process::read_available() {
  switch (picture_process::read_available(output_.get(), ending_.output, output_limit_)) {
    case Read::Blocked: return true;
    case Read::Ended: return false;
    case Read::Over: break;
  }
  ending_.how = Ending::How::TooMuchOutput;
  ending_.output.clear();
  ending_.output.shrink_to_fit();
  kill_group();
  return false;
}

gboolean Process::on_output(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<Process*>(data);
  bool open = self->read_available();
  if (!open) self->output_source_ = 0;
  auto live = self->live_;
  if (self->on_more_ && !self->ending_.output.empty()) self->on_more_();  // may destroy it
  if (!*live) return G_SOURCE_REMOVE;
  // At its end, or past too much, the exit is what is waited for now.
  return open ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean Process::on_backstop(gpointer data) {
  auto* self = static_cast<Process*>(data);
  self->backstop_source_ = 0;
  if (self->ending_.how == Ending::How::Exited) self->ending_.how = Ending::How::Backstop;
  self->kill_group();
  return G_SOURCE_REMOVE;
}

gboolean Process::on_exit(gint, GIOCondition, gpointer data) {
  // Every source goes, this one too, before the descriptors they watch close.
  static_cast<Process*>(data)->finish();
  return G_SOURCE_REMOVE;
}

void Process::finish() {
  remove_sources();
  // The leader is gone; whatever it started goes before it is reaped.
  kill_group();
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  ending_.status = status;
  ending_.cpu_ms = (microseconds(usage.ru_utime) + microseconds(usage.ru_stime)) / 1000;
  // What the leader wrote before its end is in the pipe; its group may not
  // write more.
  if (ending_.how != Ending::How::TooMuchOutput) read_available();
  output_.reset();
  pidfd_.reset();
  Done done = std::move(done_);
  Ending ending = std::move(ending_);
  done(std::move(ending));  // may destroy this
}

}  // namespace picture_process
