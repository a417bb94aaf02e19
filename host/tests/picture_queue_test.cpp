#include "picture_queue.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>

#include "command_support.h"
#include "picture_draw.h"
#include "picture_exit.h"
#include "picture_loop.h"
#include "picture_support.h"
#include "test_support.h"

using dispatcher::Reply;
using picture_limits::Limits;
using picture_queue::Budget;
using picture_queue::Drawing;
using picture_queue::Queue;

namespace {

// What a drawing program writes, without drawing anything.
std::string drawn_output(int width = 1, int height = 1) {
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}\n" + bilevel_png(1, 1);
}

// A stand-in drawing program: a shell script in its own folder.
struct StandIn {
  TempDir dir;
  std::string program = dir.file("stand-in");
  std::string output = dir.file("drawn.out");

  explicit StandIn(const std::string& script) {
    write_text(output, drawn_output());
    write_text(dir.file("drawn.png"), bilevel_png(1, 1));
    write_text(program, "#!/bin/sh\n" + script + "\n");
    chmod(program.c_str(), 0755);
  }
};

Drawing drawing(const std::string& id, int priority = 0, Budget budget = Budget::Full, double width = 10) {
  Drawing d;
  d.id = id;
  d.box = {width, 10};
  d.priority = priority;
  d.budget = budget;
  d.bytes = std::make_shared<const std::string>("picture");
  return d;
}

Drawing web_drawing(const std::string& id, const std::string& url, int priority = 0) {
  Drawing d = drawing(id, priority);
  d.bytes.reset();
  d.url = url;
  return d;
}

// A stand-in speaks no server's protocol: every drawing runs it once.
picture_queue::Settings with(const std::string& program, Limits limits = {}) {
  picture_queue::Settings settings{limits, program};
  settings.svg_servers = false;
  return settings;
}

// Gone and reaped: a zombie still answers signal 0.
bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// Waits for a process that is not the test's child to end; false if it is
// still there long after a kill would have ended it.
bool ends(pid_t pid) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watched{fd, POLLIN, 0};
  bool ended = poll(&watched, 1, 60000) == 1;
  close(fd);
  return ended;
}

}  // namespace

// The page's order: it hands the host more drawings than run at once.
TEST(PictureQueue, OrderIsFirstTriesThenPriorityThenArrival) {
  // The box's width tells the drawings apart in the program's log.
  StandIn stand_in("echo \"$1\" >> \"$(dirname \"$0\")/log\"; cat \"$(dirname \"$0\")/drawn.out\"");
  Limits limits;
  limits.running = 1;
  Queue queue(with(stand_in.program, limits));
  Answers answers;
  struct Case {
    const char* id;
    int priority;
    Budget budget;
  };
  const Case cases[] = {
      {"1", 5, Budget::Full},  // alone at first: it starts at once
      {"2", 0, Budget::Full}, {"3", 0, Budget::First}, {"4", 9, Budget::First},
      {"5", 0, Budget::First}, {"6", 9, Budget::Full}, {"7", 5, Budget::Full},
  };
  for (const Case& c : cases)
    queue.add(drawing(c.id, c.priority, c.budget, std::stod(c.id)), answers.to(c.id));
  run_until([&] { return answers.by_name.size() == std::size(cases); });
  for (const Case& c : cases) EXPECT_EQ(answers.reason(c.id), "") << c.id;
  EXPECT_EQ(read_text(stand_in.dir.file("log")), "1\n3\n5\n4\n2\n7\n6\n");
}

TEST(PictureQueue, RunningDrawingsStayWithinTheirNumberAndTheirMemoryInSum) {
  StandIn stand_in("exec sleep 30");
  struct Case {
    const char* name;
    int running;
    size_t memory, total;
    size_t expected;
    size_t copies = 0;
  };
  // Each picture is 7 bytes.
  const Case cases[] = {
      {"by number", 2, 100, 1000, 2},
      {"by memory in sum", 4, 100, 250, 2},
      {"one fits", 4, 100, 100, 1},
      {"by memory and their pictures' copies in sum", 4, 100, 300, 2, 4},
      {"one runs whatever its picture's copies", 4, 100, 100, 1, 4},
  };
  for (const Case& c : cases) {
    Limits limits;
    limits.running = c.running;
    limits.memory_bytes = c.memory;
    limits.memory_total_bytes = c.total;
    limits.picture_copies = c.copies;
    Queue queue(with(stand_in.program, limits));
    Answers answers;
    std::vector<std::string> ids;
    for (int i = 0; i < 5; i++) {
      ids.push_back(std::to_string(i));
      queue.add(drawing(ids.back()), answers.to(ids.back()));
    }
    EXPECT_EQ(queue.running_pids().size(), c.expected) << c.name;
    EXPECT_EQ(queue.waiting(), 5 - c.expected) << c.name;
    queue.cancel(ids);
    EXPECT_EQ(answers.by_name.size(), 5u) << c.name;
    EXPECT_TRUE(queue.running_pids().empty()) << c.name;
  }
  Limits limits;
  limits.memory_bytes = 300;
  limits.memory_total_bytes = 200;
  Queue queue(with(stand_in.program, limits));
  Answers answers;
  queue.add(drawing("too-large"), answers.to("too-large"));
  EXPECT_EQ(answers.reason("too-large"), picture_queue::TOO_LARGE);
}

TEST(PictureQueue, ProgramIsGivenItsLimitsAndTheEditor) {
  // The header line carries what the program was given.
  StandIn stand_in(R"sh(printf '{"width":%s,"height":%s}\n' "$KELVARIS_PICTURE_CPU_MS" "$KELVARIS_PICTURE_MEMORY"
echo "$KELVARIS_PICTURE_PARENT" > "$(dirname "$0")/parent"
cat "$(dirname "$0")/drawn.png")sh");
  Limits limits;
  limits.first_try_ms = 700;
  limits.time_ms = 3000;
  limits.memory_bytes = 12345;
  Queue queue(with(stand_in.program, limits));
  struct Case {
    Budget budget;
    double cpu_ms;
  };
  for (Case c : {Case{Budget::First, 700}, Case{Budget::Full, 3000}}) {
    auto out = draw_in(queue, drawing("a", 0, c.budget));
    ASSERT_TRUE(out.ok()) << out.error();
    auto header = nlohmann::json::parse(out.value().substr(0, out.value().find('\n')));
    EXPECT_EQ(header["width"], c.cpu_ms);
    EXPECT_EQ(header["height"], 12345);
  }
  EXPECT_EQ(std::stoi(read_text(stand_in.dir.file("parent"))), getpid());
}

TEST(PictureQueue, CancellationDropsAWaitingDrawingAndKillsARunningOne) {
  StandIn stand_in("exec sleep 30");
  LocalServer server([](const std::string&) -> LocalServer::Answer { return {"", true}; });
  Limits limits;
  limits.running = 1;
  limits.web_time_ms = 600000;
  Queue queue(with(stand_in.program, limits));
  Answers answers;
  queue.add(drawing("running"), answers.to("running"));
  queue.add(drawing("waiting"), answers.to("waiting"));
  queue.add(web_drawing("fetching", server.url("/silent")), answers.to("fetching"));
  ASSERT_EQ(queue.running_pids().size(), 1u);
  pid_t pid = queue.running_pids()[0];

  queue.cancel({"waiting"});
  EXPECT_EQ(answers.reason("waiting"), picture_queue::CANCELLED);
  EXPECT_EQ(answers.reason("running"), "unanswered");
  EXPECT_EQ(kill(pid, 0), 0);

  queue.cancel({"running", "fetching", "unknown"});
  EXPECT_EQ(answers.reason("running"), picture_queue::CANCELLED);
  EXPECT_EQ(answers.reason("fetching"), picture_queue::CANCELLED);
  EXPECT_TRUE(gone(pid));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(queue.fetches(), 0u);
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(PictureQueue, GroupIsKilledBeforeTheReapOnEveryPath) {
  // The program leaves a process of its group behind, holding its output open.
  StandIn stand_in(R"sh(sleep 1000 & echo $! > "$(dirname "$0")/left"
if [ "$1" = 1 ]; then cat "$(dirname "$0")/drawn.out"; else exit 4; fi)sh");
  struct Case {
    const char* name;
    double width;
    std::string reason;
  };
  const Case cases[] = {
      {"drawn", 1, ""},
      {"failed", 2, std::string(picture_queue::FAILED)},
  };
  for (const Case& c : cases) {
    Queue queue(with(stand_in.program));
    auto out = draw_in(queue, drawing("a", 0, Budget::Full, c.width));
    EXPECT_EQ(out.ok() ? "" : out.error(), c.reason) << c.name;
    pid_t left = std::stoi(read_text(stand_in.dir.file("left")));
    EXPECT_TRUE(ends(left)) << c.name;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << c.name;
  }
}

TEST(PictureQueue, HowADrawingEndedIsToldByItsProcessorTime) {
  // A first try and a full one alike get a second of processor time here.
  Limits limits;
  limits.first_try_ms = 1000;
  limits.time_ms = 1000;
  struct Case {
    const char* name;
    std::string script;
    int backstop_ms;
    std::string reason;
    std::string first_reply, full_reply;  // what the page is told
  };
  const std::string over(picture_draw::OVER_BUDGET), unable(picture_draw::UNABLE), backstop(picture_draw::BACKSTOP);
  const Case cases[] = {
      // A soft limit below the hard one, as the drawing program sets them: the
      // kernel's SIGXCPU tells the end, whatever the sampled time shows.
      {"spins until its processor limit", "ulimit -S -t 1; while :; do :; done", 600000,
       std::string(picture_queue::OVER_BUDGET), over, unable},
      {"says it ran past a limit", "exit " + std::to_string(picture::PAST_LIMIT), 600000, std::string(picture_queue::OVER_BUDGET), over, unable},
      {"sleeps past the backstop", "exec sleep 30", 300, std::string(picture_queue::BACKSTOP), backstop, backstop},
      {"fails", "exit " + std::to_string(picture::NOT_DRAWN), 600000, std::string(picture_queue::FAILED), unable, unable},
  };
  for (const Case& c : cases) {
    StandIn stand_in(c.script);
    limits.backstop_ms = c.backstop_ms;
    Queue queue(with(stand_in.program, limits));
    for (Budget budget : {Budget::First, Budget::Full}) {
      auto out = draw_in(queue, drawing("a", 0, budget));
      EXPECT_EQ(out.ok() ? "" : out.error(), c.reason) << c.name;
      Reply reply = picture_draw::reply_for(out, budget);
      EXPECT_EQ(reply.error, budget == Budget::First ? c.first_reply : c.full_reply) << c.name;
    }
  }
}

TEST(PictureQueue, WebPictureIsFetchedOnceForItsDrawingsAndLetGoAfterThem) {
  const std::string picture = drawn_output(3, 2);
  LocalServer server([&](const std::string&) -> LocalServer::Answer { return {http_answer("200 OK", picture)}; });
  // Draws what it reads when its box is 1 wide; waits otherwise.
  StandIn stand_in(R"sh(if [ "$1" = 1 ]; then exec cat; else exec sleep 30; fi)sh");
  Limits limits;
  limits.running = 1;
  Queue queue(with(stand_in.program, limits));
  Answers answers;
  for (std::string id : {"a", "b", "c"}) {
    Drawing d = web_drawing(id, server.url("/p"));
    d.box.width = 1;
    queue.add(std::move(d), answers.to(id));
  }
  run_until([&] { return answers.by_name.size() == 3; });
  for (std::string id : {"a", "b", "c"}) {
    EXPECT_EQ(answers.reason(id), "") << id;
    EXPECT_EQ(answers.by_name.at(id).value(), picture) << id;
  }
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(queue.web_pictures_held(), 0u);

  // One runs, two wait holding the bytes; cancelled, they let them go, and
  // the next drawing of the address fetches it again.
  for (std::string id : {"d", "e", "f"}) queue.add(web_drawing(id, server.url("/p")), answers.to(id));
  run_until([&] { return queue.fetches() == 0 && queue.running_pids().size() == 1; });
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(queue.web_pictures_held(), 1u);
  queue.cancel({"e", "f"});
  EXPECT_EQ(queue.web_pictures_held(), 0u);
  queue.cancel({"d"});
  Drawing again = web_drawing("g", server.url("/p"));
  again.box.width = 1;
  EXPECT_EQ(draw_in(queue, std::move(again)).value(), picture);
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(PictureQueue, DrawingAnswersWhileManyWaitAndFetchesHang) {
  LocalServer server([](const std::string&) -> LocalServer::Answer { return {"", true}; });
  // Box width 1 draws; every other drawing runs until the backstop ends it.
  StandIn stand_in(R"sh(if [ "$1" = 1 ]; then exec cat "$(dirname "$0")/drawn.out"; else exec sleep 30; fi)sh");
  Limits limits;
  limits.running = 2;
  limits.backstop_ms = 500;
  limits.web_time_ms = 600000;
  Queue queue(with(stand_in.program, limits));
  Answers answers;
  for (int i = 0; i < 6; i++) queue.add(web_drawing("web" + std::to_string(i), server.url("/" + std::to_string(i))), answers.to("web" + std::to_string(i)));
  for (int i = 0; i < 22; i++) queue.add(drawing("slow" + std::to_string(i), 5), answers.to("slow" + std::to_string(i)));
  queue.add(drawing("ordinary", 0, Budget::First, 1), answers.to("ordinary"));
  run_until([&] { return answers.has("ordinary"); });
  EXPECT_EQ(answers.reason("ordinary"), "");
  // It went ahead of the slow ones still waiting, and of the hung fetches.
  EXPECT_LE(answers.by_name.size(), 1u + 2u + 2u);
  for (int i = 0; i < 6; i++) EXPECT_FALSE(answers.has("web" + std::to_string(i)));
  EXPECT_EQ(queue.fetches(), Limits{}.in_hand);
  for (const auto& [name, out] : answers.by_name)
    if (name != "ordinary") EXPECT_EQ(out.error(), picture_queue::BACKSTOP) << name;
}

TEST(PictureQueue, WaitingDrawingsAreBounded) {
  StandIn stand_in("exec sleep 30");
  Limits limits;
  limits.running = 1;
  picture_queue::Settings settings = with(stand_in.program, limits);
  settings.max_waiting = 3;
  Queue queue(settings);
  Answers answers;
  std::vector<std::string> ids = {"0", "1", "2", "3"};
  for (const std::string& id : ids) queue.add(drawing(id), answers.to(id));
  EXPECT_TRUE(answers.by_name.empty());
  queue.add(drawing("over"), answers.to("over"));
  queue.add(web_drawing("web-over", "http://127.0.0.1:1/"), answers.to("web-over"));
  EXPECT_EQ(answers.reason("over"), picture_queue::FULL);
  EXPECT_EQ(answers.reason("web-over"), picture_queue::FULL);
  queue.cancel({"1"});
  queue.add(drawing("room"), answers.to("room"));
  EXPECT_EQ(answers.reason("room"), "unanswered");
  EXPECT_EQ(picture_draw::reply_for(Outcome<std::string>::failure(std::string(picture_queue::FULL)), Budget::First).error,
            picture_draw::UNABLE);
}

TEST(PictureQueue, EndingTheQueueKillsItsDrawingsAndAnswersNothing) {
  StandIn stand_in("exec sleep 30");
  Limits limits;
  limits.running = 2;
  Answers answers;
  std::vector<pid_t> pids;
  {
    Queue queue(with(stand_in.program, limits));
    for (std::string id : {"a", "b", "c"}) queue.add(drawing(id), answers.to(id));
    queue.add(web_drawing("web", "http://127.0.0.1:1/"), answers.to("web"));
    pids = queue.running_pids();
  }
  ASSERT_EQ(pids.size(), 2u);
  for (pid_t pid : pids) EXPECT_TRUE(gone(pid));
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  // The fetch called off ends on the loop, answering no one.
  for (int i = 0; i < 10; i++) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(answers.by_name.empty());
}

TEST(PictureQueue, CommandCallsDrawingsOffById) {
  CommandHarness commands;
  std::optional<Reply> drawn;
  std::string header = R"({"id":"card-7","box":{"width":10,"height":10},"scale":1})";
  commands.dispatcher.dispatch("draw_picture", header + "\nbytes", [&](Reply r) { drawn = std::move(r); });
  Reply cancelled = commands.call_raw("draw_picture", R"({"cancel":["card-7"]})" "\n");
  EXPECT_EQ(cancelled.kind, Reply::Kind::Json);
  EXPECT_TRUE(cancelled.value.is_null());
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->error, picture_draw::CANCELLED);
}

// A server's reply is the answer of the request it names only: any other is
// no drawing, and the server that wrote it is ended.
TEST(PictureQueue, ServerAnswersOnlyItsOwnRequestAndMisbehaviourEndsItAlone) {
  const size_t length = drawn_output().size();
  // The stand-in reads a request and skips its picture's bytes.
  const std::string read_request = R"sh(IFS= read -r line
id=$(printf '%s' "$line" | sed -n 's/^{"id":\([0-9]*\),.*/\1/p')
head -c "$(printf '%s' "$line" | sed -n 's/.*"length":\([0-9]*\)}$/\1/p')" >/dev/null
)sh";
  // A reply naming `id` (as the shell writes it from the request's), then `after`.
  auto reply_with = [&](const std::string& id, const std::string& after = "exec sleep 30") {
    return read_request + R"sh(printf '{%s"status":0,"length":)sh" + std::to_string(length) + R"sh(}\n' ")sh" + id +
           R"sh("
cat "$(dirname "$0")/drawn.out"
)sh" + after;
  };
  const std::string own = R"(\"id\":$id,)";
  Limits limits;
  limits.backstop_ms = 1500;
  const struct Case {
    const char* name;
    std::string script;
    std::string_view reason;  // "" when drawn
    size_t servers_after;     // still serving once the loop has settled
  } cases[] = {
      {"its own", reply_with(own), "", 1},
      {"another's", reply_with(R"(\"id\":$((id + 1)),)"), picture_queue::FAILED, 0},
      {"none's", reply_with(""), picture_queue::FAILED, 0},
      {"its own, then its end", reply_with(own, "exit 0"), "", 0},
      {"its own, then more unasked", reply_with(own, "sleep 0.2; echo '{}'; exec sleep 30"), "", 0},
      {"ends without a reply", read_request + "exit 3", picture_queue::FAILED, 0},
      {"a line longer than any reply", read_request + "head -c 100000 /dev/zero; exec sleep 30",
       picture_queue::BAD_OUTPUT, 0},
      {"a reply longer than a drawing may be",
       read_request + R"sh(printf '{"id":%s,"status":0,"length":999999999999}\n' "$id"; exec sleep 30)sh",
       picture_queue::TOO_MUCH_OUTPUT, 0},
      {"silent past its backstop", read_request + "exec sleep 30", picture_queue::BACKSTOP, 0},
  };
  for (const auto& c : cases) {
    StandIn stand_in(c.script);
    picture_queue::Settings settings = with(stand_in.program, limits);
    settings.svg_servers = true;
    Queue queue(settings);
    auto out = draw_in(queue, drawing("svg"));
    EXPECT_EQ(out.ok() ? "" : out.error(), c.reason) << c.name;
    if (out.ok()) EXPECT_EQ(out.value(), drawn_output()) << c.name;
    // What it does after its answer has the time to come.
    bool waited = false;
    g_timeout_add(500, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &waited);
    run_until([&] { return waited; });
    EXPECT_EQ(queue.server_pids().size(), c.servers_after) << c.name;
    EXPECT_EQ(queue.running_pids().size(), 0u) << c.name;
  }
}

namespace {

// A reader that holds every read until let go, and counts them; each file
// reads as a drawing program's output, which the stand-in program copies.
struct HeldReads {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::map<std::string, int> reads;  // by path
  int inside = 0, most_inside = 0;

  picture_read::Reader reader() {
    return [this](const std::string& path, size_t) -> Outcome<std::string> {
      std::unique_lock lock(mutex);
      reads[path]++;
      most_inside = std::max(most_inside, ++inside);
      changed.wait(lock, [&] { return open; });
      inside--;
      return drawn_output(static_cast<int>(path.size()), 1);
    };
  }
  void let_go() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  int count(const std::string& path) {
    std::lock_guard lock(mutex);
    return reads[path];
  }
};

Drawing file_drawing(const std::string& id, const std::string& path) {
  Drawing d = drawing(id);
  d.bytes.reset();
  d.path = path;
  d.box.width = 1;
  return d;
}

}  // namespace

TEST(PictureQueue, LocalFileIsReadOnceForItsWaitingDrawingsAndLetGoAfterThem) {
  // Draws what it reads.
  StandIn stand_in("exec cat");
  HeldReads held;
  picture_queue::Settings settings = with(stand_in.program);
  settings.read = held.reader();
  Queue queue(settings);
  Answers answers;
  for (std::string id : {"a", "b", "c"}) queue.add(file_drawing(id, "/p/one.png"), answers.to(id));
  queue.add(file_drawing("gone", "/p/one.png"), answers.to("gone"));
  queue.cancel({"gone"});
  EXPECT_EQ(answers.reason("gone"), picture_queue::CANCELLED);
  EXPECT_EQ(queue.fetches(), 1u);
  held.let_go();
  run_until([&] { return answers.by_name.size() == 4; });
  for (std::string id : {"a", "b", "c"}) EXPECT_EQ(answers.reason(id), "") << id;
  EXPECT_EQ(held.count("/p/one.png"), 1);
  EXPECT_EQ(queue.web_pictures_held(), 0u);
  // Read again once no drawing held it.
  EXPECT_TRUE(draw_in(queue, file_drawing("d", "/p/one.png")).ok());
  EXPECT_EQ(held.count("/p/one.png"), 2);
}

// Reads and pictures read and waiting for their drawing's turn stay within
// a bound, fetches within the same one apart.
TEST(PictureQueue, PicturesInHandStayWithinTheirBound) {
  const size_t bound = Limits{}.in_hand;
  LocalServer hung([](const std::string&) -> LocalServer::Answer { return {"", true}; });
  StandIn stand_in("exec sleep 30");
  Limits limits;
  limits.running = 1;
  limits.web_time_ms = 600000;
  HeldReads held;
  picture_queue::Settings settings = with(stand_in.program, limits);
  settings.read = held.reader();
  {
    // Hung fetches hold every turn of theirs, and keep no file unread.
    HeldReads quick;
    quick.let_go();
    picture_queue::Settings both = settings;
    both.read = quick.reader();
    Queue queue(both);
    Answers answers;
    for (size_t i = 0; i < bound + 1; i++) queue.add(web_drawing("web" + std::to_string(i), hung.url("/" + std::to_string(i))), answers.to("web"));
    queue.add(file_drawing("file", "/p/file.png"), answers.to("file"));
    EXPECT_EQ(queue.fetches(), bound + 1);
    run_until([&] { return queue.running_pids().size() == 1; });
    EXPECT_EQ(quick.count("/p/file.png"), 1);
    EXPECT_EQ(queue.fetches(), bound);
  }
  Queue queue(settings);
  Answers answers;
  const size_t files = bound * 3;
  for (size_t i = 0; i < files; i++) queue.add(file_drawing(std::to_string(i), "/p/" + std::to_string(i) + ".png"), answers.to("file"));
  EXPECT_EQ(queue.fetches(), bound);
  held.let_go();
  // One is drawn, its bytes handed over; as many as the bound wait read, the rest unread.
  run_until([&] { return queue.fetches() == 0 && queue.running_pids().size() == 1 && queue.web_pictures_held() == bound; });
  int reads = 0;
  for (size_t i = 0; i < files; i++) reads += held.count("/p/" + std::to_string(i) + ".png");
  EXPECT_EQ(static_cast<size_t>(reads), bound + 1);
  EXPECT_LE(static_cast<size_t>(held.most_inside), bound);
  EXPECT_EQ(queue.waiting(), files - 1);
}
