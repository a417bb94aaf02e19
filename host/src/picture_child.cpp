/*
 * Launches a program with posix_spawn and follows it through three GLib sources: its output pipe,
 * a pidfd that turns readable at its exit, and a wall-clock timer. The output callback gathers
 * bytes into `ending_`; overflow and the backstop only label the ending and kill the group, and
 * the result is still delivered by the exit callback through `finish`. The callbacks hold a raw
 * pointer to the Child, so its destructor has to remove the sources before anything else.
 */
#include "picture_child.h"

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

extern char** environ;

namespace picture_child {
namespace {

constexpr size_t READ_CHUNK = 64 * 1024;

// The editor's environment with `own` set over it.
std::vector<std::string> environment_with(const std::vector<std::string>& own) {
  std::vector<std::string> env = own;
  for (char** entry = environ; *entry; entry++) {
    std::string_view text = *entry;
    bool replaced = std::any_of(own.begin(), own.end(), [&](const std::string& e) {
      // The compared prefix includes the '=', so an own "PATH=/x" drops the inherited "PATH=/bin"
      // but keeps "PATH_INFO=1". Each own entry must therefore contain an '='.
      return text.starts_with(std::string_view(e).substr(0, e.find('=') + 1));
    });
    if (!replaced) env.emplace_back(text);
  }
  return env;
}

long microseconds(const timeval& t) { return static_cast<long>(t.tv_sec) * 1000000 + t.tv_usec; }

}  // namespace

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, int input, int output) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of `args`, which must neither grow nor go away before
  // posix_spawn returns; `envp` depends on `env` in the same way.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment_with(environment);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose close-on-exec, so the program keeps descriptors 0 and 1 while
  // close-on-exec originals vanish at the exec.
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  // Blocked and ignored signals would otherwise be inherited across the exec; the program starts
  // with none blocked and all at their defaults.
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own, so a kill reaches whatever it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  // No PATH search is made, so `program` has to be a path. Failure comes back as the return value,
  // not in errno.
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

std::unique_ptr<Child> Child::start(Spec spec, Done done) {
  std::unique_ptr<Child> child(new Child());
  int ends[2];
  if (!spec.input || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  child->output_.reset(ends[0]);
  OwnedFd to_parent(ends[1]);
  // The program's end blocks as a plain pipe does.
  fcntl(to_parent.get(), F_SETFL, 0);

  pid_t pid = spawn(spec.program, spec.args, spec.environment, spec.input.get(), to_parent.get());
  if (pid < 0) return nullptr;
  child->pid_ = pid;
  // Only the program holds the pipe's other end now.
  to_parent.reset();
  spec.input.reset();
  child->pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // Without a pidfd the exit could not be watched and `done` would never be called.
  if (!child->pidfd_) {
    child.reset();  // killed and reaped
    return nullptr;
  }

  child->output_limit_ = spec.output_limit;
  child->done_ = std::move(done);
  Child* self = child.get();
  child->output_source_ = g_unix_fd_add(self->output_.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                        on_output, self);
  child->exit_source_ = g_unix_fd_add(self->pidfd_.get(), G_IO_IN, on_exit, self);
  child->backstop_source_ = g_timeout_add(static_cast<guint>(std::max(spec.backstop_ms, 0)), on_backstop, self);
  return child;
}

Child::~Child() {
  remove_sources();
  // After `finish` the pid is -1 and there is nothing left to end. `done_` is not called from
  // here.
  if (pid_ > 0) {
    kill_group();
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void Child::remove_sources() {
  // Zeroing each id makes a second call harmless. A callback that removes its own source by its
  // return value zeroes the id first for the same reason.
  for (unsigned* source : {&output_source_, &exit_source_, &backstop_source_})
    if (*source) g_source_remove(std::exchange(*source, 0));
}

void Child::kill_group() {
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
    // Checked after the append, so `into` can exceed `most` by up to one chunk: with a limit of
    // 100000, two full reads leave 131072 bytes. Exactly `most` bytes is still within the limit.
    if (into.size() > most) return Read::Over;
  }
}

bool Child::read_available() {
  switch (picture_child::read_available(output_.get(), ending_.output, output_limit_)) {
    case Read::Blocked: return true;
    case Read::Ended: return false;
    case Read::Over: break;
  }
  // This label also stops `on_backstop` from renaming the ending and `finish` from reading into
  // the emptied output again.
  ending_.how = Ending::How::TooMuchOutput;
  ending_.output.clear();
  ending_.output.shrink_to_fit();
  kill_group();
  return false;
}

gboolean Child::on_output(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<Child*>(data);
  if (self->read_available()) return G_SOURCE_CONTINUE;
  // Its end, or too much: the exit is what is waited for now.
  self->output_source_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean Child::on_backstop(gpointer data) {
  auto* self = static_cast<Child*>(data);
  self->backstop_source_ = 0;
  // An overflow noted earlier stays the reported cause, even if the timer fires before the exit is
  // seen.
  if (self->ending_.how == Ending::How::Exited) self->ending_.how = Ending::How::Backstop;
  self->kill_group();
  return G_SOURCE_REMOVE;
}

gboolean Child::on_exit(gint, GIOCondition, gpointer data) {
  // Every source goes, this one too, before the descriptors they watch close.
  static_cast<Child*>(data)->finish();
  return G_SOURCE_REMOVE;
}

// Until the wait below, the ended leader remains a zombie and holds its pid, so the group kill
// cannot hit an unrelated process that was given the same number.
void Child::finish() {
  remove_sources();
  // The leader is gone; whatever it started goes before it is reaped.
  kill_group();
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  ending_.status = status;
  // User and system time are added before the division, which drops the fraction: 1.2504 s and
  // 0.5003 s give 1750 ms.
  ending_.cpu_ms = (microseconds(usage.ru_utime) + microseconds(usage.ru_stime)) / 1000;
  // What the leader wrote before its end is in the pipe; its group may not
  // write more.
  if (ending_.how != Ending::How::TooMuchOutput) read_available();
  output_.reset();
  pidfd_.reset();
  // Moved to locals because `done` may delete this Child, and a function object must not be
  // destroyed while it runs.
  Done done = std::move(done_);
  Ending ending = std::move(ending_);
  done(std::move(ending));  // may destroy this
}

}  // namespace picture_child
