// library_list through the command dispatcher, reply text included, against
// reading the same node files raw. Usage: library_list_bench DATA_FOLDER REPLY_FILE
// (DATA_FOLDER holds node-library; the last reply is written to REPLY_FILE).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "commands.h"
#include "dispatcher.h"

namespace {

// Both hooks run what they are given at once on the calling thread, so a timed dispatch includes
// that work rather than just queueing it.
struct InlineRuntime : dispatcher::Runtime {
  void spawn_blocking(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { task(); }
};

// The bytes are counted and dropped, each chunk overwriting the last in one 64 KiB buffer, so the
// floor has no parsing and no growing memory.
size_t read_raw(const std::vector<std::string>& paths) {
  size_t total = 0;
  char buf[65536];
  for (const std::string& path : paths) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    close(fd);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: library_list_bench DATA_FOLDER REPLY_FILE\n");
    return 2;
  }
  // Set before the dispatcher exists; the final 1 replaces any value inherited from the shell.
  setenv("KELVARIS_LIBRARY_HOME", argv[1], 1);
  std::vector<std::string> paths;
  // Collected once, outside the timing, so the floor leaves out the directory walk. A missing
  // folder throws here and ends the program.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(argv[1]) + "/node-library"))
    if (entry.is_regular_file() && entry.path().extension() == ".json") paths.push_back(entry.path().string());

  InlineRuntime runtime;
  dispatcher::Dispatcher commands(runtime, {}, ::commands::table());
  std::string reply;
  auto list = [&] {
    commands.dispatch("library_list", "{}", [&](dispatcher::Reply r) {
      if (r.kind == dispatcher::Reply::Kind::Error) std::fprintf(stderr, "library_list failed: %s\n", r.error.c_str());
      // Compact text; invalid UTF-8 becomes the replacement character instead of throwing.
      reply = r.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    });
  };

  // Odd, so the median is a real run: index 9 / 2 = 4, the fifth of nine sorted times.
  const int runs = 9;
  read_raw(paths);  // warm the page cache for both
  list();
  double raw = median_ms(runs, [&] { read_raw(paths); });
  double listed = median_ms(runs, list);
  // Written after both measurements, so this disk write is in neither.
  std::ofstream(argv[2], std::ios::binary) << reply;

  std::printf("%zu node files (median of %d)          %10s %10s\n", paths.size(), runs, "ms", "ratio");
  std::printf("%-38s %10.1f %10.2f\n", "host: read the files raw (floor)", raw, 1.0);
  std::printf("%-38s %10.1f %10.2f\n", "host: library_list + reply text", listed, listed / raw);
  return 0;
}
