#pragma once
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>

#include "owned_fd.h"

// A fresh private folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string tmpl = (parent / "kelvaris-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

  // Names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The permission bits of a file.
inline mode_t mode_of(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

inline std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// What `call` answers on a thread of its own, or nothing if it is still
// waiting after a bound far past any answer given at once. `release` then sets
// it free (a writer coming to a pipe, say), so a test of something that must
// not wait fails instead of hanging.
template <typename Call>
auto answer_without_waiting(Call call, const std::function<void()>& release) -> std::optional<decltype(call())> {
  auto answer = std::async(std::launch::async, std::move(call));
  if (answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return answer.get();
  release();
  answer.wait();
  return std::nullopt;
}

// Frees a reader waiting on the named pipe at `path`: a writer opens it and
// goes, so a waiting open returns and the read after it meets the end.
inline void release_pipe(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

// A socket bound at `path`, which leaves a socket file there while it is held.
inline OwnedFd bound_socket(const std::string& path) {
  OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
  return fd;
}
