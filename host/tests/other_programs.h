#pragma once
// Other programs at a file the editor opens: one holding a lease on it, as a
// file server does for a client, and one waiting at a named pipe's other end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "file_io.h"
#include "owned_fd.h"

// The first of the temporary folder, the working folder and /dev/shm whose
// file system lets a process take a lease on a file there; none when no file
// system here does, `refused` then saying why.
inline std::optional<std::filesystem::path> leasable_parent(std::string& refused) {
  for (const std::filesystem::path& parent :
       {std::filesystem::temp_directory_path(), std::filesystem::current_path(), std::filesystem::path("/dev/shm")}) {
    const std::string probe = (parent / ("kelvaris-lease-probe-" + std::to_string(getpid()))).string();
    OwnedFd fd(open(probe.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    int err = !fd ? errno : fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
    if (fd) {
      fcntl(fd.get(), F_SETLEASE, F_UNLCK);
      unlink(probe.c_str());
    }
    if (err == 0) return parent;
    refused += parent.string() + ": " + std::strerror(err) + "; ";
  }
  return std::nullopt;
}

// Another process holding a lease of `type` (F_RDLCK or F_WRLCK) on the file at
// `path`. Asked by the system to let go, when an open conflicts with it, it
// gives the lease up `let_go_after` later, or never when that is none; it ends
// with the holder.
class LeaseHolder {
 public:
  LeaseHolder(const std::string& path, int type, std::optional<std::chrono::milliseconds> let_go_after) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
      refused_ = errno;
      return;
    }
    from_child_.reset(channel[0]);
    OwnedFd to_parent(channel[1]);
    const long delay_ms = let_go_after ? let_go_after->count() : -1;
    child_ = fork();
    if (child_ == 0) hold(path.c_str(), type, delay_ms, to_parent.get());
    if (child_ < 0) refused_ = errno;
    else if (to_parent.reset(); !receive(&refused_, sizeof refused_)) refused_ = ECHILD;
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
  ~LeaseHolder() { end(); }

  // Ends the holder, and its lease with it.
  void end() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }

  // 0 once the lease is held, else the system's reason for refusing it.
  int refused() const { return refused_; }
  // Whether the system asked the holder to let go (waiting a while for its word).
  bool was_asked() {
    char word = 0;
    return receive(&word, 1) && word == 'a';
  }

 private:
  // In the child, which may call only what is safe after a fork.
  [[noreturn]] static void hold(const char* path, int type, long delay_ms, int to_parent) {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignore, nullptr);  // the break notice, which would end the process
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : fcntl(fd, F_SETLEASE, type) == 0 ? 0 : errno;
    if (write(to_parent, &err, sizeof err) != sizeof err || err != 0) _exit(0);
    // While a break is pending the lease reads as what it is to become.
    const timespec tick{0, 1'000'000};
    while (fcntl(fd, F_GETLEASE) == type) nanosleep(&tick, nullptr);
    if (write(to_parent, "a", 1) != 1) _exit(0);
    if (delay_ms >= 0) {
      const timespec delay{delay_ms / 1000, (delay_ms % 1000) * 1'000'000};
      nanosleep(&delay, nullptr);
      fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    for (;;) pause();
  }

  // Reads `size` bytes from the child, waiting at most a bound far past any
  // prompt answer.
  bool receive(void* out, size_t size) {
    pollfd ready{from_child_.get(), POLLIN, 0};
    if (poll(&ready, 1, 10'000) != 1) return false;
    return read(from_child_.get(), out, size) == static_cast<ssize_t>(size);
  }

  pid_t child_ = -1;
  OwnedFd from_child_;
  int refused_ = 0;
};

// Sets how long opens wait for a lease holder, for the life of the guard.
class LeaseWaitLimit {
 public:
  explicit LeaseWaitLimit(std::chrono::milliseconds limit) { file_io::lease_wait_limit = limit; }
  ~LeaseWaitLimit() { file_io::lease_wait_limit.reset(); }
};

// A thread asleep in a plain open of the named pipe at `path`, as another
// program waiting at its other end: `flags` O_RDONLY waits for a writer,
// O_WRONLY for a reader. Any open of that other end wakes it; at the end the
// test's own open does.
class PipePeer {
 public:
  PipePeer(std::string path, int flags) : path_(std::move(path)), flags_(flags) {
    done_ = std::async(std::launch::async, [this] {
      tid_ = static_cast<pid_t>(syscall(SYS_gettid));
      OwnedFd fd(open(path_.c_str(), flags_ | O_CLOEXEC));
    });
    // A bound far past any thread's start, so a peer that never waits fails the test.
    for (int i = 0; i < 10'000 && !waiting(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    started_ = waiting();
  }
  PipePeer(const PipePeer&) = delete;
  PipePeer& operator=(const PipePeer&) = delete;
  ~PipePeer() {
    const int other_end = (flags_ & O_ACCMODE) == O_RDONLY ? O_WRONLY : O_RDONLY;
    do OwnedFd(open(path_.c_str(), other_end | O_NONBLOCK | O_CLOEXEC));
    while (done_.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready);
  }

  // Whether it got as far as sleeping in its open.
  bool started() const { return started_; }
  // Whether it still sleeps in its open: nothing opened the other end since.
  // A woken thread reads as running at once, before it is even scheduled.
  bool waiting() const {
    if (tid_ == 0) return false;
    const std::string task = "/proc/self/task/" + std::to_string(tid_.load());
    std::ifstream stat_file(task + "/stat"), syscall_file(task + "/syscall");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    long number = -1;
    syscall_file >> number;
    size_t end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && stat.compare(end_of_name, 3, ") S") == 0 &&
           number == SYS_openat;
  }

 private:
  std::string path_;
  int flags_;
  std::atomic<pid_t> tid_{0};
  std::future<void> done_;
  bool started_ = false;
};
