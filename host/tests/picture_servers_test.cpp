// The drawing queue's servers: SVGs drawn one after another by drawing
// programs kept running, with the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "picture_loop.h"
#include "picture_queue.h"
#include "picture_support.h"

namespace {

using picture_limits::Limits;
using picture_queue::Budget;
using picture_queue::Queue;

std::string square(const char* colour) {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill=")") +
         colour + R"("/></svg>)";
}

const std::string RUNAWAY =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><filter id="t" x="0" y="0" width="1" height="1"><feTurbulence baseFrequency="0.01" numOctaves="1000000"/></filter><rect width="2000" height="2000" filter="url(#t)"/></svg>)~";

// A 1x1 GIF whose one pixel is red.
const std::string RED_GIF("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          35);

picture_queue::Drawing drawing_of(const std::string& bytes, const std::string& id = "d",
                                  Budget budget = Budget::Full) {
  picture_queue::Drawing d;
  d.id = id;
  d.box = {100, 100};
  d.budget = budget;
  d.bytes = std::make_shared<const std::string>(bytes);
  return d;
}

// Gone, or a zombie of a process no longer ours: not running.
bool running(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// A queue whose clock the test moves.
struct Clocked {
  int64_t now = 1000;
  Queue queue;
  explicit Clocked(Limits limits) : queue(settings(limits)) {}
  picture_queue::Settings settings(Limits limits) {
    picture_queue::Settings s{limits, KELVARIS_PICTURE_PROGRAM};
    s.clock = [this] { return now; };
    return s;
  }
};

TEST(PictureServers, OneServerDrawsSvgsInTurn) {
  Clocked clocked({});
  std::vector<pid_t> seen;
  for (const char* colour : {"#f00", "#00f", "#0f0"}) {
    auto out = draw_in(clocked.queue, drawing_of(square(colour)));
    ASSERT_TRUE(out.ok()) << colour << ": " << out.error();
    auto servers = clocked.queue.server_pids();
    ASSERT_EQ(servers.size(), 1u) << colour;
    seen.push_back(servers[0]);
  }
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
}

// Idle servers end by the clock, through the idle timer's call.
TEST(PictureServers, IdleServerEndsAfterTheIdleTime) {
  Limits limits;
  Clocked clocked(limits);
  ASSERT_TRUE(draw_in(clocked.queue, drawing_of(square("#f00"))).ok());
  auto servers = clocked.queue.server_pids();
  ASSERT_EQ(servers.size(), 1u);
  clocked.now += limits.server_idle_ms - 1;
  clocked.queue.end_idle_servers();
  EXPECT_EQ(clocked.queue.server_pids(), servers);
  clocked.now += 1;
  clocked.queue.end_idle_servers();
  EXPECT_TRUE(clocked.queue.server_pids().empty());
  EXPECT_FALSE(running(servers[0]));
}

// Room for one drawing's memory: the idle server gives way to a bitmap.
TEST(PictureServers, IdleServerMakesRoomForABitmap) {
  Limits limits;
  limits.memory_total_bytes = limits.memory_bytes;
  Clocked clocked(limits);
  ASSERT_TRUE(draw_in(clocked.queue, drawing_of(square("#f00"))).ok());
  auto servers = clocked.queue.server_pids();
  ASSERT_EQ(servers.size(), 1u);
  auto out = draw_in(clocked.queue, drawing_of(RED_GIF));
  EXPECT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(clocked.queue.server_pids().empty());
  EXPECT_FALSE(running(servers[0]));
}

// A runaway fails alone: its server draws the next SVG.
TEST(PictureServers, RunawayLeavesItsServerServing) {
  Clocked clocked({});
  ASSERT_TRUE(draw_in(clocked.queue, drawing_of(square("#f00"))).ok());
  auto first = clocked.queue.server_pids();
  ASSERT_EQ(first.size(), 1u);
  auto runaway = draw_in(clocked.queue, drawing_of(RUNAWAY, "runaway", Budget::First));
  ASSERT_FALSE(runaway.ok());
  EXPECT_EQ(runaway.error(), picture_queue::OVER_BUDGET);
  ASSERT_TRUE(draw_in(clocked.queue, drawing_of(square("#00f"))).ok());
  EXPECT_EQ(clocked.queue.server_pids(), first);
}

// A called-off SVG ends with its web process: the same server draws the next.
TEST(PictureServers, CancellingARunningSvgLeavesItsServerServing) {
  Limits limits;
  limits.time_ms = 60000;
  Clocked clocked(limits);
  ASSERT_TRUE(draw_in(clocked.queue, drawing_of(square("#f00"))).ok());
  auto servers = clocked.queue.server_pids();
  ASSERT_EQ(servers.size(), 1u);
  Answers answers;
  clocked.queue.add(drawing_of(RUNAWAY, "runaway"), answers.to("runaway"));
  clocked.queue.cancel({"runaway"});
  EXPECT_EQ(answers.reason("runaway"), picture_queue::CANCELLED);
  auto next = draw_in(clocked.queue, drawing_of(square("#00f")));
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(clocked.queue.server_pids(), servers);
  EXPECT_TRUE(running(servers[0]));
}

TEST(PictureServers, EndingTheQueueEndsItsServers) {
  pid_t server = -1;
  {
    Clocked clocked({});
    ASSERT_TRUE(draw_in(clocked.queue, drawing_of(square("#f00"))).ok());
    ASSERT_EQ(clocked.queue.server_pids().size(), 1u);
    server = clocked.queue.server_pids()[0];
  }
  EXPECT_FALSE(running(server));
}

// A file the page reads and is told to have drawn, an SVG, has a server start
// before its drawing is asked for, when none is idle: a read does not promise
// a drawing (the page may show one it kept), so reads start one at a time. A
// bitmap the page decodes starts none.
TEST(PictureServers, SvgReadForThePageStartsItsServerAhead) {
  const struct Case {
    const char* name;
    int running;
    bool idle_first;  // a server drew a picture before, and idles
    std::vector<std::string> reads;
    size_t servers;
  } cases[] = {
      {"an SVG", 4, false, {"/p/a.svg"}, 1},
      {"a bitmap", 4, false, {"/p/red.gif"}, 0},
      {"three SVGs", 4, false, {"/p/a.svg", "/p/b.svg", "/p/c.svg"}, 1},
      {"an SVG with a server idle", 4, true, {"/p/a.svg"}, 1},
      {"two SVGs with a server idle", 4, true, {"/p/a.svg", "/p/b.svg"}, 1},
  };
  for (const auto& c : cases) {
    Limits limits;
    limits.running = c.running;
    picture_queue::Settings settings{limits, KELVARIS_PICTURE_PROGRAM};
    settings.read = [](const std::string& path, size_t) -> Outcome<std::string> {
      return path.ends_with(".gif") ? RED_GIF : square("#00f");
    };
    Queue queue(settings);
    if (c.idle_first) ASSERT_TRUE(draw_in(queue, drawing_of(square("#f00"))).ok()) << c.name;
    for (const auto& path : c.reads) {
      picture_queue::Drawing read;
      read.id = "read " + path;
      read.path = path;
      read.read_only = true;
      ASSERT_TRUE(draw_in(queue, read).ok()) << c.name;
    }
    auto servers = queue.server_pids();
    EXPECT_EQ(servers.size(), c.servers) << c.name;
    EXPECT_TRUE(queue.running_pids().empty()) << c.name << ": started idle";
    // The drawing that follows is the warm server's.
    picture_queue::Drawing drawing = drawing_of("", "drawn");
    drawing.bytes.reset();
    drawing.path = c.reads[0];
    ASSERT_TRUE(draw_in(queue, drawing).ok()) << c.name;
    if (!c.servers) continue;
    auto after = queue.server_pids();
    std::sort(after.begin(), after.end());
    std::sort(servers.begin(), servers.end());
    EXPECT_EQ(after, servers) << c.name << ": no server started for the drawing";
  }
}

}  // namespace
