#include "picture_confine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace picture {
namespace {

// Lowers a limit, never raising it above what the editor was started with.
bool set_limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0) return false;
  hard = std::min(hard, limit.rlim_max);
  limit = {std::min(soft, hard), hard};
  return setrlimit(resource, &limit) == 0;
}

void past_limit(int) { _exit(PAST_LIMIT); }

// A process's processor time (user and system, in clock ticks) from
// /proc/<pid>/stat; false when it is gone.
bool read_ticks(pid_t pid, int64_t* ticks) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  // The name may hold spaces and parentheses: fields follow the last ')'.
  char* rest = strrchr(text, ')');
  if (!rest) return false;
  unsigned long long user = 0, system = 0;
  if (sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return false;
  *ticks = static_cast<int64_t>(user + system);
  return true;
}

// This process's number as /proc tells it: inside a process namespace of its
// own getpid() answers the namespace's number, not the one /proc lists.
pid_t own_pid() {
  char link[32] = {};
  if (readlink("/proc/self", link, sizeof link - 1) <= 0) return getpid();
  return static_cast<pid_t>(strtol(link, nullptr, 10));
}

// Appends the children of every thread of `pid` (a process started by any of
// its threads is listed under that thread) to `out`, skipping any already there.
void add_children(pid_t pid, std::vector<pid_t>& out) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", pid);
  DIR* tasks = opendir(path);
  if (!tasks) return;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
    snprintf(path, sizeof path, "/proc/%d/task/%.16s/children", pid, task->d_name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string text;
    char chunk[512];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    close(fd);
    for (const char* at = text.c_str(); *at;) {
      char* end = nullptr;
      long child = strtol(at, &end, 10);
      if (end == at) break;
      at = end;
      if (child > 0 && std::find(out.begin(), out.end(), child) == out.end()) out.push_back(static_cast<pid_t>(child));
    }
  }
  closedir(tasks);
}

// The descendants of this process, parents before their children, found by
// walking down from it: its cost is its own tree's, whatever else runs.
std::vector<pid_t> descendant_list() {
  std::vector<pid_t> out;
  add_children(own_pid(), out);
  for (size_t i = 0; i < out.size(); i++) add_children(out[i], out);
  return out;
}

// A process's resident private and shared memory (RssAnon and RssShmem, which
// holds the engine's drawing buffers) in bytes; 0 when it is gone.
struct Memory {
  size_t own = 0;
  size_t shared = 0;
};
Memory memory_of(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[4096];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return {};
  text[n] = '\0';
  auto field = [&](const char* name) {
    const char* line = strstr(text, name);
    unsigned long long kilobytes = 0;
    if (line && sscanf(line + strlen(name), "%llu", &kilobytes) == 1) return static_cast<size_t>(kilobytes) * 1024;
    return size_t{0};
  };
  return {field("RssAnon:"), field("RssShmem:")};
}

}  // namespace

bool follow_parent(pid_t parent) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  return parent <= 0 || getppid() == parent;
}

bool confine(int64_t cpu_ms) {
  // The processor limit is the hard stop, for the program and for each
  // process it starts; the timer below ends the program itself on time.
  auto seconds = static_cast<rlim_t>(std::ceil(static_cast<double>(cpu_ms) / 1000)) + 1;
  if (!set_limit(RLIMIT_CPU, seconds, seconds + 1) || !set_limit(RLIMIT_CORE, 0, 0)) return false;
  struct sigaction action = {};
  action.sa_handler = past_limit;
  sigaction(SIGXCPU, &action, nullptr);
  sigaction(SIGALRM, &action, nullptr);
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  timer_t timer;
  if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0) return false;
  itimerspec due = {};
  due.it_value.tv_sec = cpu_ms / 1000;
  due.it_value.tv_nsec = (cpu_ms % 1000) * 1000000;
  return timer_settime(timer, 0, &due, nullptr) == 0;
}

bool limit_decoding(size_t memory_bytes) {
  // No file may grow, but a library that tries (fontconfig refreshing its
  // cache) gets an error rather than the signal that would end the drawing.
  signal(SIGXFSZ, SIG_IGN);
  // The data limit counts heap, anonymous mappings and thread stacks, not the
  // libraries and fonts mapped from files, which an address-space limit would
  // charge to every picture alike.
  auto memory = static_cast<rlim_t>(memory_bytes);
  return set_limit(RLIMIT_DATA, memory, memory) && set_limit(RLIMIT_FSIZE, 0, 0);
}

namespace {

// What the descendants hold, and with `with_self` this process too.
Usage tree_usage(bool with_self) {
  static const long ticks_per_second = sysconf(_SC_CLK_TCK);
  Usage out;
  // The engine's drawing buffers are shared by two of its processes and
  // appear in both: the largest share is counted once.
  size_t shared = 0;
  if (with_self) {
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    out.cpu_ms = static_cast<int64_t>(own.tv_sec) * 1000 + own.tv_nsec / 1000000;
    Memory mine = memory_of(own_pid());
    out.memory_bytes = mine.own;
    shared = mine.shared;
  }
  for (pid_t pid : descendant_list()) {
    int64_t ticks = 0;
    if (!read_ticks(pid, &ticks)) continue;
    out.cpu_ms += ticks * 1000 / ticks_per_second;
    Memory memory = memory_of(pid);
    out.memory_bytes += memory.own;
    shared = std::max(shared, memory.shared);
    out.processes++;
  }
  out.memory_bytes += shared;
  return out;
}

}  // namespace

Usage usage() { return tree_usage(true); }

Usage descendants_usage() { return tree_usage(false); }

void kill_descendants() {
  auto list = descendant_list();
  for (auto it = list.rbegin(); it != list.rend(); ++it) kill(*it, SIGKILL);
}

}  // namespace picture
