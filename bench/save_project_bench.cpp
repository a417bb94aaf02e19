// save_project's write path on a 10 MB project against the floor: the same
// bytes written to a file and synced. Prints medians and their ratio.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "project.h"

namespace {

std::string make_project(size_t target_bytes) {
  std::string text = "{\n  \"format\": \"kelvaris\",\n  \"version\": 1,\n  \"name\": \"Bench\",\n  \"nodes\": [";
  for (int i = 0; text.size() < target_bytes; i++) {
    if (i) text += ",";
    text += "\n    {\"id\": \"node-" + std::to_string(i) +
            "\", \"type\": \"task\", \"position\": {\"x\": " + std::to_string(i % 97 * 300) +
            ", \"y\": " + std::to_string(i / 97 * 160) +
            "}, \"data\": {\"format\": \"kelvaris-node\", \"version\": 1, \"title\": \"Step " + std::to_string(i) +
            "\", \"kind\": \"io\", \"glyph\": \"source\", \"color\": \"#7faaf5\", \"opacity\": 1, "
            "\"inputs\": [{\"id\": \"in\", \"name\": \"In\", \"type\": \"list\"}], "
            "\"outputs\": [{\"id\": \"out\", \"name\": \"Out\", \"type\": \"list\"}], \"collapsed\": false}}";
  }
  text += "\n  ],\n  \"edges\": [],\n  \"templates\": [],\n  \"libraryGroups\": [],\n  \"customColors\": [],\n  \"canvases\": []\n}";
  return text;
}

void copy_and_sync(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  size_t done = 0;
  while (done < bytes.size()) done += static_cast<size_t>(write(fd, bytes.data() + done, bytes.size() - done));
  fsync(fd);
  close(fd);
}

}  // namespace

int main() {
  std::string text = make_project(10 * 1024 * 1024);
  auto dir = std::filesystem::temp_directory_path() / "kelvaris-bench";
  std::filesystem::create_directories(dir);
  std::string target = (dir / "bench.kelvaris").string();
  std::string floor_target = (dir / "floor.bin").string();
  copy_and_sync(target, text);

  const int runs = 9;
  double save = median_ms(runs, [&] {
    if (auto e = project::write_existing(target, text)) std::fprintf(stderr, "save failed: %s\n", e->c_str());
  });
  double floor = median_ms(runs, [&] { copy_and_sync(floor_target, text); });
  std::filesystem::remove_all(dir);

  std::printf("%-34s %10s %10s\n", "10 MB project (median of 9)", "ms", "ratio");
  std::printf("%-34s %10.1f %10.2f\n", "copy + sync (floor)", floor, 1.0);
  std::printf("%-34s %10.1f %10.2f\n", "save_project (validate + write)", save, save / floor);
  return 0;
}
