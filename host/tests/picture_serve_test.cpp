// The drawing program's serving mode: SVGs one after another in one engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "picture_support.h"

namespace {

constexpr int PAST_LIMIT = 10;
constexpr uint32_t RED = 0xffff0000, BLUE = 0xff0000ff;

std::string square(const char* colour) {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill=")") +
         colour + R"("/></svg>)";
}

const std::string RUNAWAY =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><filter id="t" x="0" y="0" width="1" height="1"><feTurbulence baseFrequency="0.01" numOctaves="1000000"/></filter><rect width="2000" height="2000" filter="url(#t)"/></svg>)~";

std::string request(const std::string& picture, int cpu_ms = 3000) {
  return R"({"box":{"width":100,"height":100},"scale":1,"cpuMs":)" + std::to_string(cpu_ms) +
         R"(,"memory":268435456,"length":)" + std::to_string(picture.size()) + "}\n" + picture;
}

// The program in its serving mode, talked to through pipes.
class Served {
 public:
  explicit Served(std::vector<std::string> env = {}) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (auto& e : env) putenv(e.data());
      execl(KELVARIS_PICTURE_PROGRAM, KELVARIS_PICTURE_PROGRAM, "--serve", nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = fdopen(out[0], "r");
    signal(SIGPIPE, SIG_IGN);
  }
  ~Served() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fclose(output_);
  }

  void send(const std::string& bytes) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      ssize_t n = write(input_, rest.data(), rest.size());
      if (n <= 0) return;  // it has ended: its reply and exit say why
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }
  void close_input() {
    close(input_);
    input_ = -1;
  }

  struct Reply {
    nlohmann::json line;
    std::string bytes;
  };
  // The next reply; nothing when the output ends first.
  std::optional<Reply> reply() {
    char* text = nullptr;
    size_t size = 0;
    ssize_t n = getline(&text, &size, output_);
    std::string line = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
    free(text);
    if (line.empty()) return std::nullopt;
    Reply out{nlohmann::json::parse(line), {}};
    out.bytes.resize(out.line.value("length", size_t{0}));
    if (fread(out.bytes.data(), 1, out.bytes.size(), output_) != out.bytes.size()) return std::nullopt;
    return out;
  }
  int exit_status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

// The web engine's processes started under `root`.
std::vector<pid_t> engine_processes_under(pid_t root) {
  std::map<pid_t, pid_t> parents;
  std::vector<pid_t> engines;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    pid_t pid = std::stoi(name);
    parents[pid] = std::stoi(text.substr(close + 4));
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string command((std::istreambuf_iterator<char>(cmdline)), {});
    if (command.find("WebKitWebProcess") != std::string::npos) engines.push_back(pid);
  }
  std::vector<pid_t> out;
  for (pid_t engine : engines)
    for (pid_t p = engine; p > 1 && parents.contains(p); p = parents[p])
      if (p == root) {
        out.push_back(engine);
        break;
      }
  return out;
}

// Each picture is its own: the same size in the same box, told apart by
// colour, drawn by the same engine processes.
TEST(PictureServe, DrawsPicturesInARowInOneEngine) {
  Served server;
  std::vector<pid_t> engines;
  for (const char* colour : {"#f00", "#00f", "#f00"}) {
    server.send(request(square(colour)));
    auto reply = server.reply();
    ASSERT_TRUE(reply) << colour;
    ASSERT_EQ(reply->line["status"], 0) << colour;
    auto drawn = read_drawn(reply->bytes);
    ASSERT_TRUE(drawn) << colour;
    EXPECT_EQ(drawn->centre, std::string(colour) == "#f00" ? RED : BLUE) << colour;
    auto now = engine_processes_under(server.pid());
    ASSERT_FALSE(now.empty()) << colour;
    if (engines.empty()) engines = now;
    EXPECT_EQ(now, engines) << "a web process of its own for " << colour;
  }
  server.close_input();
  EXPECT_EQ(server.exit_status(), 0);
}

// A picture past its budget (counted after the engine's start) ends its
// engine process, not the server: the next picture is drawn by a new one.
TEST(PictureServe, PictureRunningPastItsBudgetEndsOnlyItsEngineProcess) {
  Served server;
  std::vector<pid_t> engines;
  for (const std::string& picture : {square("#f00"), RUNAWAY, RUNAWAY, square("#00f")}) {
    bool runaway = picture == RUNAWAY;
    server.send(request(picture, 500));
    auto reply = server.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->line["status"], runaway ? PAST_LIMIT : 0);
    EXPECT_FALSE(reply->line.value("retiring", false));
    if (!runaway) {
      auto drawn = read_drawn(reply->bytes);
      ASSERT_TRUE(drawn);
      EXPECT_EQ(drawn->centre, picture == square("#f00") ? RED : BLUE);
    }
    auto now = engine_processes_under(server.pid());
    ASSERT_EQ(now.size(), 1u);
    if (!engines.empty()) EXPECT_EQ(now[0] != engines.back(), runaway) << "a new web process after a runaway only";
    engines.push_back(now[0]);
  }
  server.close_input();
  EXPECT_EQ(server.exit_status(), 0);
}

TEST(PictureServe, MalformedRequestEndsTheServer) {
  const std::string picture = square("#f00");
  const struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not JSON", "box 100 100\n" + picture},
      {"no box", R"({"scale":1,"cpuMs":500,"memory":1000000,"length":10})" "\n" + picture},
      {"a length past the input limit",
       R"({"box":{"width":10,"height":10},"scale":1,"cpuMs":500,"memory":1000000,"length":1e12})" "\n"},
      {"a length of nothing", R"({"box":{"width":10,"height":10},"scale":1,"cpuMs":500,"memory":1000000,"length":0})" "\n"},
      {"a negative scale",
       R"({"box":{"width":10,"height":10},"scale":-1,"cpuMs":500,"memory":1000000,"length":10})" "\n" + picture},
      {"a line without end", std::string(4096, '{')},
      {"bytes cut short", request(picture).substr(0, request(picture).size() - 5)},
  };
  for (const auto& c : cases) {
    Served server;
    server.send(c.bytes);
    server.close_input();
    auto reply = server.reply();
    if (reply) EXPECT_NE(reply->line["status"], 0) << c.name;
    EXPECT_NE(server.exit_status(), 0) << c.name;
  }
}

TEST(PictureServe, RetiresAfterItsNumberOfPictures) {
  Served server({"KELVARIS_PICTURE_SERVER_PICTURES=2"});
  server.send(request(square("#f00")));
  auto first = server.reply();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->line["status"], 0);
  EXPECT_FALSE(first->line.value("retiring", false));
  server.send(request(square("#00f")));
  auto second = server.reply();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->line["status"], 0);
  EXPECT_TRUE(second->line.value("retiring", false));
  EXPECT_FALSE(server.reply());
  EXPECT_EQ(server.exit_status(), 0);
}

}  // namespace
