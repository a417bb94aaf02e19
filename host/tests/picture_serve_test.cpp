// The drawing program's serving mode: SVGs one after another in one engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "picture_exit.h"
#include "picture_limits.h"
#include "picture_support.h"

namespace {

constexpr uint32_t RED = 0xffff0000, BLUE = 0xff0000ff;

std::string square(const char* colour) {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill=")") +
         colour + R"("/></svg>)";
}

const std::string RUNAWAY =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><filter id="t" x="0" y="0" width="1" height="1"><feTurbulence baseFrequency="0.01" numOctaves="1000000"/></filter><rect width="2000" height="2000" filter="url(#t)"/></svg>)~";

// Each picture is its own: the same size in the same box, told apart by
// colour, drawn by the same engine processes.
TEST(PictureServe, DrawsPicturesInARowInOneEngine) {
  Served server;
  std::vector<pid_t> engines;
  int id = 0;
  for (const char* colour : {"#f00", "#00f", "#f00"}) {
    server.send(request_for(square(colour), {.id = ++id}));
    auto reply = server.reply();
    ASSERT_TRUE(reply) << colour;
    ASSERT_EQ(reply->line["status"], 0) << colour;
    EXPECT_EQ(reply->line["id"], id) << "the reply names its request";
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

// The largest drawing the limits allow fits the memory limit, in a warm
// server and again after it (which still holds part of the first).
TEST(PictureServe, DrawsTheLargestAllowedPictureInAWarmServer) {
  const picture_limits::Limits limits;
  const int width = limits.max_side;
  const int height = static_cast<int>(limits.max_pixels / static_cast<size_t>(limits.max_side));
  const std::string picture = R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + std::to_string(width) +
                              R"(" height=")" + std::to_string(height) + R"("><rect width="100%" height="100%" fill="#f00"/></svg>)";
  Served server;
  server.send(request_for(square("#00f")));
  ASSERT_TRUE(server.reply());
  for (int run = 1; run <= 2; run++) {
    server.send(request_for(picture, {.id = 1 + run, .width = static_cast<double>(width), .height = static_cast<double>(height), .cpu_ms = limits.time_ms}));
    auto reply = server.reply();
    ASSERT_TRUE(reply) << "run " << run;
    ASSERT_EQ(reply->line["status"], 0) << "run " << run;
    auto drawn = read_drawn(reply->bytes);
    ASSERT_TRUE(drawn) << "run " << run;
    EXPECT_EQ(drawn->pixel_width, width) << "run " << run;
    EXPECT_EQ(drawn->pixel_height, height) << "run " << run;
    EXPECT_EQ(drawn->centre, RED) << "run " << run;
    if (run == 1) ASSERT_FALSE(reply->line.value("retiring", false)) << "one largest picture cost the server";
  }
}

// A picture past its budget (counted after the engine's start) ends its
// engine process, not the server: the next picture is drawn by a new one.
TEST(PictureServe, PictureRunningPastItsBudgetEndsOnlyItsEngineProcess) {
  Served server;
  std::vector<pid_t> engines;
  for (const std::string& picture : {square("#f00"), RUNAWAY, RUNAWAY, square("#00f")}) {
    bool runaway = picture == RUNAWAY;
    server.send(request_for(picture, {.cpu_ms = 500}));
    auto reply = server.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->line["status"], runaway ? picture::PAST_LIMIT : 0);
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

std::string call_off(int id) { return R"({"end":)" + std::to_string(id) + "}\n"; }

// A call-off ends the picture's web process, not the server: the picture is
// answered as called off, and the next one drawn by a fresh web process. One
// that comes after its picture's answer is let be.
TEST(PictureServe, CalledOffPictureEndsOnlyItsWebProcess) {
  const struct Case {
    const char* name;
    bool while_drawn;  // sent once the engine is at work on it, else with the request
  } cases[] = {{"while it is drawn", true}, {"before it is drawn", false}};
  for (const auto& c : cases) {
    Served server;
    server.send(request_for(square("#f00")));
    auto first = server.reply();
    ASSERT_TRUE(first) << c.name;
    ASSERT_EQ(first->line["status"], 0) << c.name;
    auto engines = engine_processes_under(server.pid());
    ASSERT_EQ(engines.size(), 1u) << c.name;
    if (c.while_drawn) {
      server.send(request_for(RUNAWAY, {.id = 2}));
      wait_busy(engines[0]);
      server.send(call_off(2));
    } else {
      server.send(request_for(RUNAWAY, {.id = 2}) + call_off(2));
    }
    auto called_off = server.reply();
    ASSERT_TRUE(called_off) << c.name;
    EXPECT_EQ(called_off->line["id"], 2) << c.name;
    EXPECT_EQ(called_off->line["status"], picture::CALLED_OFF) << c.name;
    EXPECT_FALSE(called_off->line.value("retiring", false)) << c.name;
    // Late: picture 2 has been answered.
    server.send(call_off(2));
    server.send(request_for(square("#00f"), {.id = 3}));
    auto next = server.reply();
    ASSERT_TRUE(next) << c.name;
    EXPECT_EQ(next->line["id"], 3) << c.name;
    ASSERT_EQ(next->line["status"], 0) << c.name;
    auto drawn = read_drawn(next->bytes);
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_EQ(drawn->centre, BLUE) << c.name;
    auto now = engine_processes_under(server.pid());
    ASSERT_EQ(now.size(), 1u) << c.name;
    EXPECT_EQ(now[0] != engines[0], c.while_drawn) << c.name << ": a fresh web process only after one was ended";
    server.close_input();
    EXPECT_EQ(server.exit_status(), 0) << c.name;
  }
}

// The drawing program under `root` held before a second try: the one that
// catches SIGUSR2 (the engine's processes catch signals of their own); -1 when
// none does within 30 seconds.
pid_t held_under(pid_t root) {
  for (int wait = 0; wait < 3000; wait++, usleep(10000))
    for (pid_t pid : processes_under(root)) {
      if (proc_text("/proc/" + std::to_string(pid) + "/cmdline").find("kelvaris-picture") == std::string::npos) continue;
      std::string status = proc_text("/proc/" + std::to_string(pid) + "/status");
      auto at = status.find("SigCgt:\t");
      if (at != std::string::npos && std::stoull(status.substr(at + 8, 16), nullptr, 16) & (1ull << (SIGUSR2 - 1)))
        return pid;
    }
  return -1;
}

// A web process that dies under a picture (a crash, or the engine's own kill)
// is replaced and the picture tried once more in the new one; when that one
// dies as well, the picture alone fails. The server goes on either way. The
// program is held where the replacement has started, and the test kills the
// replacement there.
TEST(PictureServe, WebProcessDyingUnderAPictureIsReplacedOnceAndTheServerGoesOn) {
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "the replacement dies too" : "the replacement draws it");
    Served server({}, {"--stop-before-retry"});
    server.send(request_for(square("#f00")));
    auto first = server.reply();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->line["status"], 0);
    auto engines = engine_processes_under(server.pid());
    ASSERT_EQ(engines.size(), 1u);
    // Stopped, the web process cannot draw the next picture before it dies.
    ASSERT_EQ(kill(engines[0], SIGSTOP), 0);
    server.send(request_for(square("#00f"), {.id = 2}));
    while (server.unread() > 0) usleep(10000);
    ASSERT_EQ(kill(engines[0], SIGKILL), 0);
    pid_t held = held_under(server.pid());
    ASSERT_GT(held, 0) << "the program was not held before the second try";
    auto fresh = engine_processes_under(server.pid());
    std::erase(fresh, engines[0]);
    ASSERT_EQ(fresh.size(), 1u);
    if (again) ASSERT_EQ(kill(fresh[0], SIGKILL), 0);
    ASSERT_EQ(kill(held, SIGUSR2), 0);
    auto retried = server.reply();
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->line["id"], 2);
    EXPECT_EQ(retried->line["status"], again ? picture::NOT_DRAWN : 0);
    EXPECT_FALSE(retried->line.value("retiring", false));
    if (!again) {
      auto drawn = read_drawn(retried->bytes);
      ASSERT_TRUE(drawn);
      EXPECT_EQ(drawn->centre, BLUE);
    }
    server.send(request_for(square("#00f"), {.id = 3}));
    auto next = server.reply();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->line["id"], 3);
    ASSERT_EQ(next->line["status"], 0);
    auto drawn = read_drawn(next->bytes);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->centre, BLUE);
    server.close_input();
    EXPECT_EQ(server.exit_status(), 0);
  }
}

TEST(PictureServe, MalformedRequestEndsTheServer) {
  const std::string picture = square("#f00");
  const struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not JSON", "box 100 100\n" + picture},
      {"no box", R"({"id":1,"scale":1,"cpuMs":500,"memory":1000000,"length":10})" "\n" + picture},
      {"no id", "{" + request_for(picture).substr(std::string_view(R"({"id":1,)").size())},
      {"a length past the input limit",
       R"({"id":1,"box":{"width":10,"height":10},"scale":1,"cpuMs":500,"memory":1000000,"length":1e12})" "\n"},
      {"a length of nothing", R"({"id":1,"box":{"width":10,"height":10},"scale":1,"cpuMs":500,"memory":1000000,"length":0})" "\n"},
      {"a negative scale",
       R"({"id":1,"box":{"width":10,"height":10},"scale":-1,"cpuMs":500,"memory":1000000,"length":10})" "\n" + picture},
      {"a line without end", std::string(4096, '{')},
      {"bytes cut short", request_for(picture).substr(0, request_for(picture).size() - 5)},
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
  server.send(request_for(square("#f00")));
  auto first = server.reply();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->line["status"], 0);
  EXPECT_FALSE(first->line.value("retiring", false));
  server.send(request_for(square("#00f")));
  auto second = server.reply();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->line["status"], 0);
  EXPECT_TRUE(second->line.value("retiring", false));
  EXPECT_FALSE(server.reply());
  EXPECT_EQ(server.exit_status(), 0);
}

}  // namespace
