// save_project on a 10 MB project against the floor, the same bytes written
// to a file and synced: once as project::write_existing alone, once through
// the dispatcher exactly as the window calls it (the request body read from a
// stream as the window reads the web view's, the reply out, the command body
// on the real worker pool), warm, and as the first save of a fresh process
// against the floor of a fresh process. Prints medians and their ratios, then
// the peak memory of one 200 MB save in a child process.
#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "automation.h"
#include "bench_timing.h"
#include "commands.h"
#include "dispatcher.h"
#include "huge_pages.h"
#include "json_text.h"
#include "project.h"
#include "request_body.h"
#include "runtime.h"

namespace {

// Task nodes in the editor's own file layout (two-space indentation), each
// wired to the one before, until the text has target_bytes.
std::string make_project(size_t target_bytes) {
  std::string nodes, edges;
  for (int i = 0; nodes.size() + edges.size() < target_bytes; i++) {
    std::string n = std::to_string(i);
    if (i) nodes += ",";
    nodes += "\n    {\n      \"id\": \"node-" + n + "\",\n      \"type\": \"task\",\n      \"position\": {\n        \"x\": " +
             std::to_string(i % 100 * 280) + ",\n        \"y\": " + std::to_string(i / 100 * 160) +
             "\n      },\n      \"data\": {\n        \"format\": \"kelvaris-node\",\n        \"version\": 1,\n"
             "        \"title\": \"Step " + n + "\",\n        \"kind\": \"io\",\n        \"color\": \"#7faaf5\",\n"
             "        \"opacity\": 1,\n        \"glyph\": \"box\",\n        \"inputs\": [\n"
             "          {\n            \"id\": \"in-a\",\n            \"name\": \"Rows\",\n            \"type\": \"list\"\n          },\n"
             "          {\n            \"id\": \"in-b\",\n            \"name\": \"Options\",\n            \"type\": \"list\"\n          }\n"
             "        ],\n        \"outputs\": [\n"
             "          {\n            \"id\": \"out\",\n            \"name\": \"Result\",\n            \"type\": \"list\"\n          }\n"
             "        ],\n        \"collapsed\": false\n      }\n    }";
    if (i > 0) {
      if (i > 1) edges += ",";
      edges += "\n    {\n      \"id\": \"wire-" + n + "\",\n      \"source\": \"node-" + std::to_string(i - 1) +
               "\",\n      \"sourceHandle\": \"out\",\n      \"target\": \"node-" + n +
               "\",\n      \"targetHandle\": \"in-a\",\n      \"arrow\": \"forward\"\n    }";
    }
  }
  return "{\n  \"nodes\": [" + nodes + "\n  ],\n  \"edges\": [" + edges +
         "\n  ],\n  \"format\": \"kelvaris\",\n  \"version\": 1,\n  \"name\": \"Bench\",\n  \"templates\": [],\n"
         "  \"libraryGroups\": [],\n  \"customColors\": [],\n  \"canvases\": []\n}";
}

// The body the page sends: JSON.stringify({path, contents}).
std::string save_request(const std::string& path, const std::string& contents) {
  return "{\"path\":" + nlohmann::json(path).dump() + ",\"contents\":" + nlohmann::json(contents).dump() + "}";
}

void copy_and_sync(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  size_t done = 0;
  while (done < bytes.size()) done += static_cast<size_t>(write(fd, bytes.data() + done, bytes.size() - done));
  fsync(fd);
  close(fd);
}

// The request's body as the window reads the web view's stream.
std::string read_posted(const std::string& posted) {
  GInputStream* stream = g_memory_input_stream_new_from_data(posted.data(), static_cast<gssize>(posted.size()), nullptr);
  request_body::Read received = request_body::read(stream, dispatcher::MAX_BODY_BYTES);
  g_object_unref(stream);
  return std::move(received.body);
}

// Dispatch on the main thread, the command's body on the pool, the reply back
// on the main loop, serialised as the window sends it.
std::string dispatch_save(dispatcher::Dispatcher& d, std::string body) {
  std::string reply;
  bool answered = false;
  d.dispatch("save_project", std::move(body), [&](dispatcher::Reply r) {
    reply = r.kind == dispatcher::Reply::Kind::Error ? r.error : r.value.dump();
    answered = true;
  });
  while (!answered) g_main_context_iteration(nullptr, TRUE);
  return reply;
}

// The window's path, from the page's bytes to the reply.
std::string save_through_dispatcher(dispatcher::Dispatcher& d, const std::string& posted) {
  return dispatch_save(d, read_posted(posted));
}

long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(key)) return std::stol(line.substr(std::string_view(key).size()));
  return -1;
}

// One save of `megabytes` in a child, so that nothing else this program did
// counts: the peak resident memory while the request body is dispatched.
void measure_memory(const std::filesystem::path& dir, size_t megabytes) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child != 0) {
    int status = 0;
    waitpid(child, &status, 0);
    return;
  }
  std::string target = (dir / "memory.kelvaris").string();
  std::string body;
  size_t contents = 0;
  {
    std::string text = make_project(megabytes << 20);
    contents = text.size();
    copy_and_sync(target, "{}");
    body = read_posted(save_request(target, text));
  }
  malloc_trim(0);  // what building the body left free goes back to the system
  long before = status_kib("VmRSS:");
  bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");  // restart the peak from here
  GlibRuntime runtime;
  AutomationDirectory automation;
  dispatcher::Dispatcher d(runtime, {&automation, nullptr}, commands::table());
  std::string reply = dispatch_save(d, std::move(body));
  long peak = status_kib("VmHWM:");
  double mib = 1024.0 * 1024.0;
  std::printf("%zu MB save: reply %s; contents %.0f MiB, resident before %.0f MiB (the request body), peak %.0f MiB%s"
              " = %.2f x the contents\n",
              megabytes, reply.c_str(), contents / mib, before / 1024.0, peak / 1024.0,
              reset ? "" : " (peak since start)", peak * 1024.0 / static_cast<double>(contents));
  std::fflush(stdout);
  _exit(0);
}

// Runs `timed` in a child process forked before this one saved anything, as
// the user's first save after opening the editor. Answers its milliseconds.
double in_fresh_process(const std::function<double()>& timed) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    double ms = timed();
    ssize_t written = write(pipe_fds[1], &ms, sizeof ms);
    _exit(written == sizeof ms ? 0 : 1);
  }
  close(pipe_fds[1]);
  double ms = -1;
  if (read(pipe_fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return ms;
}

// The first save of a fresh process: it sets up the dispatcher and times one
// save through it, from reading the request's body to the reply. The page's
// bytes are the process's own, as the web view's are once they arrived.
double first_save_ms(const std::string& posted) {
  return in_fresh_process([&] {
    GlibRuntime runtime;
    AutomationDirectory automation;
    dispatcher::Dispatcher d(runtime, {&automation, nullptr}, commands::table());
    std::string arrived = posted;
    return elapsed_ms([&] {
      std::string reply = save_through_dispatcher(d, arrived);
      if (reply != "null") std::fprintf(stderr, "first save answered: %s\n", reply.c_str());
    });
  });
}

// A fresh process writes and syncs bytes it has just made. On some virtual
// machines the kernel's first read of a process's fresh 4 KiB pages costs
// more than the whole write; the save's body, on huge pages, mostly escapes
// it, so the first save's goal is set against this process's warm floor.
double first_floor_ms(const std::string& path, const std::string& text) {
  return in_fresh_process([&] {
    std::string bytes = text;
    return elapsed_ms([&] { copy_and_sync(path, bytes); });
  });
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / "kelvaris-bench";
  std::filesystem::create_directories(dir);
  std::string text = make_project(10 * 1024 * 1024);
  std::string target = (dir / "bench.kelvaris").string();
  std::string floor_target = (dir / "floor.bin").string();
  copy_and_sync(target, text);
  copy_and_sync(floor_target, text);
  // What the page sends: the bytes of the web view's request.
  const std::string posted = save_request(target, text);

  // Fresh processes first, forked before this one has saved anything; the
  // first save is measured without huge pages for large blocks as well.
  const int first_runs = 11;
  std::vector<double> first, first_plain, first_floor, warm_floor;
  for (int i = 0; i < first_runs; i++) {
    warm_floor.push_back(elapsed_ms([&] { copy_and_sync(floor_target, text); }));
    first_floor.push_back(first_floor_ms(floor_target, text));
    first.push_back(first_save_ms(posted));
    huge_pages::enabled = false;
    first_plain.push_back(first_save_ms(posted));
    huge_pages::enabled = true;
  }

  GlibRuntime runtime;
  AutomationDirectory automation;
  dispatcher::Dispatcher d(runtime, {&automation, nullptr}, commands::table());

  // Interleaved, so that the disk's moods fall on all of them alike. The
  // request is decoded by each set of vector instructions this processor has,
  // as on processors that have only those.
  using json_text::detail::Decoding;
  const Decoding best = json_text::detail::best();
  std::vector<Decoding> decoders = {best};
  for (Decoding d : {Decoding::Avx2, Decoding::Portable})
    if (d < best) decoders.push_back(d);
  auto dispatch = [&](Decoding decoding) {
    json_text::detail::decoding = decoding;
    double ms = elapsed_ms([&] {
      std::string reply = save_through_dispatcher(d, posted);
      if (reply != "null") std::fprintf(stderr, "save_project answered: %s\n", reply.c_str());
    });
    json_text::detail::decoding = best;
    return ms;
  };
  const int runs = 21;
  std::vector<double> floor, save;
  std::vector<std::vector<double>> dispatched(decoders.size());
  for (int i = 0; i < runs; i++) {
    floor.push_back(elapsed_ms([&] { copy_and_sync(floor_target, text); }));
    save.push_back(elapsed_ms([&] {
      if (auto e = project::write_existing(target, text)) std::fprintf(stderr, "save failed: %s\n", e->c_str());
    }));
    for (size_t k = 0; k < decoders.size(); k++) dispatched[k].push_back(dispatch(decoders[k]));
  }
  const char* names[] = {"portable code", "AVX2", "AVX-512"};
  double f = median(floor), s = median(save);
  std::printf("%-56s %10s %10s\n", "10 MB project (median of 21)", "ms", "ratio");
  std::printf("%-56s %10.1f %10.2f\n", "write + sync (floor)", f, 1.0);
  std::printf("%-56s %10.1f %10.2f\n", "project::write_existing (check + write)", s, s / f);
  for (size_t k = 0; k < decoders.size(); k++) {
    double t = median(dispatched[k]);
    std::string row = std::string(k == 0 ? "save_project through the dispatcher" : "  the same") + ", decoding with " +
                      names[static_cast<int>(decoders[k])];
    std::printf("%-56s %10.1f %10.2f\n", row.c_str(), t, t / f);
  }
  double wf = median(warm_floor), ff = median(first_floor), fs = median(first), fp = median(first_plain);
  std::printf("%-56s %10s %10s\n", "first save of a fresh process (median of 11)", "ms", "ratio");
  std::printf("%-56s %10.1f %10.2f\n", "write + sync in a fresh process (floor)", ff, 1.0);
  std::printf("%-56s %10.1f %10.2f\n", "first save_project of a fresh process", fs, fs / ff);
  std::printf("%-56s %10.1f %10.2f\n", "  the same, large blocks without huge pages", fp, fp / ff);
  std::printf("%-56s %10.1f %10.2f\n", "write + sync in this process, beside them", wf, wf / ff);
  std::printf("%-56s %10.1f %10.2f\n", "  first save_project against this process's floor", fs, fs / wf);
  measure_memory(dir, 200);
  std::filesystem::remove_all(dir);
  return 0;
}
