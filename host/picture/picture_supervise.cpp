#include "picture_supervise.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "picture_confine.h"
#include "picture_exit.h"

namespace picture {
namespace {

// What the drawing tells the supervisor: a picture's work begins ('b', with
// its limits) or ends ('e').
struct Message {
  char kind;
  int64_t cpu_ms;
  size_t memory_bytes;
};

int64_t monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool write_file(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// A process namespace for the next child; without privilege, inside a user
// namespace that maps this user to itself. False where neither is allowed.
bool new_process_namespace() {
  if (unshare(CLONE_NEWPID) == 0) return true;
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) return false;
  return write_file("/proc/self/setgroups", "deny") &&
         write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// A child that dies with this process, or nothing (and -1) when this one is
// already gone.
pid_t fork_bound() {
  int alive[2];
  if (pipe2(alive, O_CLOEXEC) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(alive[1]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Held open by the parent only: closed, it is gone.
    pollfd gone = {alive[0], POLLIN, 0};
    if (poll(&gone, 1, 0) != 0) _exit(BAD_REQUEST);
    close(alive[0]);
    return 0;
  }
  // The write end stays open as long as this process lives.
  close(alive[0]);
  return child;
}

// The supervisor's work, in a process of its own: a user namespace can only
// be made by a process of one thread, which the libraries' start leaves
// behind in the program.
int supervisor(size_t memory_bytes, bool serving, const std::function<int(const Turns& turns)>& draw) {
  // Where no namespace is allowed the drawing still runs; its processes are
  // then ended from here when it ends.
  new_process_namespace();
  int told[2], asks[2];
  if (pipe2(told, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(asks, O_CLOEXEC | O_NONBLOCK) != 0) return BAD_REQUEST;
  pid_t child = fork_bound();
  if (child < 0) return BAD_REQUEST;
  if (child == 0) {
    close(told[0]);
    close(asks[1]);
    // Each message is one write under the pipe's atomic size.
    auto tell = [fd = told[1]](Message message) { (void)!write(fd, &message, sizeof message); };
    Turns turns;
    if (serving) turns.asks = asks[0];
    turns.begin = [&](int64_t picture_cpu_ms, size_t picture_memory_bytes) {
      tell({'b', picture_cpu_ms, picture_memory_bytes});
    };
    turns.end = [&] { tell({'e', 0, 0}); };
    _exit(draw(turns));
  }
  close(told[1]);
  close(asks[0]);
  const picture_limits::Limits limits;
  // The supervisor wakes at once when the drawing tells it something or
  // ends, so it can look seldom while no picture's work runs.
  int ended_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  pollfd wake[2] = {{told[0], POLLIN, 0}, {ended_fd, POLLIN, 0}};
  int64_t most_cpu_ms = START_CPU_MS;
  size_t most_memory = memory_bytes;
  bool in_turn = false;
  uint64_t turn = 0;         // pictures begun
  int64_t asked_at_ms = -1;  // when a server was asked to end its picture
  int status = 0;
  for (;;) {
    pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    // Only the drawing's processes: what this one spends is not the picture's.
    Usage now = descendants_usage();
    Message message;
    while (read(told[0], &message, sizeof message) == static_cast<ssize_t>(sizeof message)) {
      in_turn = message.kind == 'b';
      asked_at_ms = -1;
      if (in_turn) {
        ++turn;
        most_cpu_ms = now.cpu_ms + message.cpu_ms;
        most_memory = std::min(memory_bytes, message.memory_bytes);
      } else {
        // Between pictures the engine is idle: what it may spend then is its
        // start's allowance, and the memory limit stays the program's.
        most_cpu_ms = now.cpu_ms + START_CPU_MS;
        most_memory = memory_bytes;
      }
    }
    bool over_cpu = now.cpu_ms >= most_cpu_ms;
    // A server past a picture's processor budget is asked to end that
    // picture's engine process and go on: its start is not paid again. One
    // that does not answer in time, or any drawing past its memory, is
    // ended whole.
    if (over_cpu && serving && in_turn && asked_at_ms < 0) {
      asked_at_ms = monotonic_ms();
      (void)!write(asks[1], &turn, sizeof turn);
      over_cpu = false;
    } else if (over_cpu && asked_at_ms >= 0) {
      over_cpu = monotonic_ms() - asked_at_ms >= picture_limits::SERVER_END_PICTURE_MS;
    }
    if (over_cpu || now.memory_bytes >= most_memory) {
      kill(child, SIGKILL);
      kill_descendants();
      return PAST_LIMIT;
    }
    // A pipe whose every writer is gone would wake the loop without end.
    if (poll(wake, 2, in_turn ? limits.usage_poll_ms : limits.idle_usage_poll_ms) > 0 && (wake[0].revents & POLLHUP))
      wake[0].fd = -1;
  }
  if (ended_fd >= 0) close(ended_fd);
  kill_descendants();
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Ended by a signal: the processor limit, or the kernel at the data limit.
  return PAST_LIMIT;
}

int supervised(size_t memory_bytes, bool serving, const std::function<int(const Turns& turns)>& draw) {
  pid_t child = fork_bound();
  if (child < 0) return BAD_REQUEST;
  if (child == 0) _exit(supervisor(memory_bytes, serving, draw));
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : PAST_LIMIT;
}

}  // namespace

int supervise(int64_t cpu_ms, size_t memory_bytes, const std::function<int(const std::function<void()>& begin)>& draw) {
  return supervised(memory_bytes, false, [&](const Turns& turns) {
    return draw([&] { turns.begin(cpu_ms, memory_bytes); });
  });
}

int supervise_turns(size_t memory_bytes, const std::function<int(const Turns& turns)>& draw) {
  return supervised(memory_bytes, true, draw);
}

}  // namespace picture
