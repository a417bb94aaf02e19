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
#include <map>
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

// A process's parent and processor time (user and system, in clock ticks)
// from /proc/<pid>/stat; false when it is gone.
bool read_stat(pid_t pid, pid_t* parent, int64_t* ticks) {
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
  char state = 0;
  int ppid = 0;
  unsigned long long user = 0, system = 0;
  if (sscanf(rest + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &ppid, &user, &system) != 4)
    return false;
  *parent = ppid;
  *ticks = static_cast<int64_t>(user + system);
  return true;
}

// Every live process's parent and processor time.
std::map<pid_t, std::pair<pid_t, int64_t>> processes() {
  std::map<pid_t, std::pair<pid_t, int64_t>> out;
  DIR* dir = opendir("/proc");
  if (!dir) return out;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long pid = strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    pid_t parent = 0;
    int64_t ticks = 0;
    if (read_stat(static_cast<pid_t>(pid), &parent, &ticks)) out[static_cast<pid_t>(pid)] = {parent, ticks};
  }
  closedir(dir);
  return out;
}

// This process's number as /proc tells it: inside a process namespace of its
// own getpid() answers the namespace's number, not the one /proc lists.
pid_t own_pid() {
  char link[32] = {};
  if (readlink("/proc/self", link, sizeof link - 1) <= 0) return getpid();
  return static_cast<pid_t>(strtol(link, nullptr, 10));
}

// The descendants of this process, parents before their children.
std::vector<std::pair<pid_t, int64_t>> descendant_list() {
  auto all = processes();
  std::vector<std::pair<pid_t, int64_t>> out;
  std::vector<pid_t> parents = {own_pid()};
  for (size_t i = 0; i < parents.size(); i++)
    for (const auto& [pid, entry] : all)
      if (entry.first == parents[i]) {
        parents.push_back(pid);
        out.emplace_back(pid, entry.second);
      }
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

Usage usage() {
  static const long ticks_per_second = sysconf(_SC_CLK_TCK);
  Usage out;
  auto list = descendant_list();
  timespec own{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
  out.cpu_ms = static_cast<int64_t>(own.tv_sec) * 1000 + own.tv_nsec / 1000000;
  // The engine's drawing buffers are shared by two of its processes and
  // appear in both: the largest share is counted once.
  Memory mine = memory_of(own_pid());
  size_t shared = mine.shared;
  out.memory_bytes = mine.own;
  for (const auto& [pid, ticks] : list) {
    out.cpu_ms += ticks * 1000 / ticks_per_second;
    Memory memory = memory_of(pid);
    out.memory_bytes += memory.own;
    shared = std::max(shared, memory.shared);
    out.processes++;
  }
  out.memory_bytes += shared;
  return out;
}

void kill_descendants() {
  auto list = descendant_list();
  for (auto it = list.rbegin(); it != list.rend(); ++it) kill(it->first, SIGKILL);
}

}  // namespace picture
