#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "outcome.h"
#include "picture_fetch.h"
#include "picture_read.h"
#include "picture_limits.h"
#include "picture_process.h"
#include "picture_server.h"

// The editor's drawings of pictures: a bounded queue of its own, run on the
// default main context. Drawings are started first tries before full ones,
// then in order of priority, then arrival (the page's own order: it hands
// over more than run at once), as long as the drawings running stay
// within their number and, in sum, within their memory. A web picture is
// fetched, a local one read, once for every drawing of it that waits for it
// at the time, and its bytes are let go once the last of them has been handed
// to its program; a few pictures at once are fetched, read or held so.
// SVGs are drawn by servers, drawing programs kept running for one SVG after
// another: each counts as a drawing running, and holds a drawing's memory,
// while it lives, busy or idle.
namespace picture_queue {

// Why a drawing was not drawn; the command tells the page what follows from it.
inline constexpr std::string_view NOT_STARTED = "the drawing program could not be started";
inline constexpr std::string_view OVER_BUDGET = "the drawing ran past its processor time";
inline constexpr std::string_view BACKSTOP = "the drawing was ended by the wall-clock backstop";
inline constexpr std::string_view TOO_MUCH_OUTPUT = "the drawing program wrote more than a bitmap can take";
inline constexpr std::string_view FAILED = "the drawing program failed";
inline constexpr std::string_view BAD_OUTPUT = "the drawing program wrote something other than a drawn picture";
inline constexpr std::string_view CANCELLED = "the drawing was called off";
inline constexpr std::string_view FULL = "too many drawings are waiting";
inline constexpr std::string_view TOO_LARGE = "the drawing needs more memory than all drawings may have";
// A file read for the page that is too large for it, but not too large to draw.
inline constexpr std::string_view FOR_DRAWING = "the picture is to be drawn";
// A fetch's own reason follows this.
inline constexpr std::string_view NOT_FETCHED = "the picture could not be fetched: ";

struct Box {
  double width = 0;
  double height = 0;
};

enum class Budget { First, Full };

struct Drawing {
  std::string id;
  Box box;
  double scale = 1;
  Budget budget = Budget::Full;
  int priority = 0;                         // lower first
  std::optional<std::string> url;           // fetched first when present
  std::optional<std::string> path;          // a checked local file, read first when present
  // Only read, not drawn: the answer is the file's bytes, at most
  // limits.direct_bytes, or the reader's own failure.
  bool read_only = false;
  std::shared_ptr<const std::string> bytes;  // the picture, unless fetched or read
};

// The program's output, or one of the reasons above.
using Done = std::function<void(Outcome<std::string>)>;

struct Settings {
  picture_limits::Limits limits;
  std::string program;
  size_t max_waiting = picture_limits::MAX_WAITING;
  picture_read::Reader read;  // media::read_image's reading unless told
  // SVGs to servers, the only drawing program that draws them; off, every
  // drawing runs a program of its own, as a stand-in with no serving mode needs.
  bool svg_servers = true;
  // Milliseconds of a steady clock, by which servers' idle time is told.
  std::function<int64_t()> clock;
};

class Queue {
 public:
  explicit Queue(Settings settings);
  // Kills and reaps every drawing program; nothing is answered any more.
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Answers `done` once, on the main context: from within add only when the
  // drawing is refused at once or its program cannot be started.
  void add(Drawing drawing, Done done);
  // Calls off every drawing of these ids, waiting or running; each answers
  // CANCELLED before this returns.
  void cancel(const std::vector<std::string>& ids);

  // What the queue holds now, for tests.
  std::vector<pid_t> running_pids() const;
  size_t waiting() const;
  size_t fetches() const;          // fetches and reads under way
  size_t web_pictures_held() const;  // fetched or read bytes still held
  std::vector<pid_t> server_pids() const;  // busy or idle
  // Ends the servers idle for the idle time by the clock; a timer calls it.
  void end_idle_servers();

 private:
  struct Job {
    Drawing drawing;
    Done done;
    size_t memory_bytes = 0;  // reserved while it runs
    size_t picture_bytes = 0;  // reserved while it runs, for the copies of its picture
    uint64_t arrival = 0;
    std::unique_ptr<picture_process::Process> child;  // drawing it alone, when it is a bitmap
    picture_server::Server* server = nullptr;  // drawing it, when it is an SVG
  };
  struct Serving {
    std::unique_ptr<picture_server::Server> server;
    int64_t idle_since = 0;
  };
  using Order = std::tuple<int, int, uint64_t>;  // budget, priority, arrival
  struct Fetching {
    // Nothing while it waits for a turn.
    std::unique_ptr<picture_fetch::Fetch> fetch;
    std::unique_ptr<picture_read::Read> read;
    std::vector<std::unique_ptr<Job>> jobs;
  };

  static Order order_of(const Job& job);
  void enqueue(std::unique_ptr<Job> job);
  size_t picture_memory(const Job& job) const;
  size_t in_hand(std::string_view kind) const;  // pictures of a kind fetched or read, or held
  void start_fetches();
  void fetched(const std::string& key, Outcome<std::string> body);
  void pump();
  bool served(const std::string& bytes) const;  // drawn by a server
  bool is_svg(const Job& job) const;
  size_t processes() const;  // drawings running on their own, and servers
  bool end_an_idle_server();
  void end_server(picture_server::Server* server);
  void arm_idle_timer();
  void start(std::unique_ptr<Job> job);
  // A new server, idle, its memory counted; nothing when it cannot start.
  picture_server::Server* start_server();
  // Starts a server ahead of the drawing a read tells of, when none is idle,
  // into room nothing waits for.
  void warm();
  // What every drawing program is told: its limits, and the editor it ends with.
  std::vector<std::string> environment(size_t memory_bytes, int cpu_ms) const;
  void serve(std::unique_ptr<Job> job, picture_server::Server* server);
  void ended(uint64_t arrival, picture_process::Ending ending);
  // A server's drawing has ended: it waits idle, or is let go if it ended.
  void server_done(picture_server::Server* server);
  Outcome<std::string> classify(const Job& job, picture_process::Ending ending) const;

  Settings settings_;
  size_t max_running_ = 1;
  uint64_t arrivals_ = 0;
  bool pumping_ = false;
  size_t memory_in_use_ = 0;
  std::map<Order, std::unique_ptr<Job>> queued_;
  std::map<uint64_t, std::unique_ptr<Job>> running_;  // by arrival
  std::vector<Serving> servers_;
  unsigned idle_timer_ = 0;
  // By source: "url " and the address, "file " or "read " (read only) and the path.
  std::map<std::string, Fetching> fetching_;
  std::vector<std::string> fetch_turns_;              // sources waiting to be fetched or read, in arrival
  std::map<std::string, std::weak_ptr<const std::string>> fetched_;  // bytes some waiting drawing holds
};

}  // namespace picture_queue
