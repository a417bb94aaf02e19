#include "picture_queue.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <thread>

#include "media.h"
#include "owned_fd.h"
#include "picture_exit.h"
#include "picture_output.h"
#include "picture_signatures.h"

namespace picture_queue {
namespace {

using Result = Outcome<std::string>;
using picture_process::Ending;
using picture_process::number_text;

Result fail(std::string_view reason) { return Result::failure(std::string(reason)); }

// The bytes as a file the program reads as its standard input.
OwnedFd input_file(std::string_view bytes) {
  OwnedFd fd(memfd_create("kelvaris-picture", MFD_CLOEXEC));
  if (!fd) return fd;
  while (!bytes.empty()) {
    ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return OwnedFd();
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (lseek(fd.get(), 0, SEEK_SET) != 0) return OwnedFd();
  return fd;
}

constexpr std::string_view WEB = "url ";
constexpr std::string_view FILE_DRAWN = "file ";
constexpr std::string_view FILE_READ = "read ";

// Where a drawing's bytes come from, when they are not given: the key its
// drawings share while they wait for them.
std::optional<std::string> source_key(const Drawing& drawing) {
  if (drawing.url) return std::string(WEB) + *drawing.url;
  if (drawing.path) return std::string(drawing.read_only ? FILE_READ : FILE_DRAWN) + *drawing.path;
  return std::nullopt;
}

// What kind of picture a source key is: web, local to draw, or local to read only.
std::string_view kind_of(const std::string& key) { return std::string_view(key).substr(0, key.find(' ') + 1); }

int processor_budget_ms(Budget budget, const picture_limits::Limits& limits) {
  return budget == Budget::First ? limits.first_try_ms : limits.time_ms;
}

}  // namespace

Queue::Queue(Settings settings) : settings_(std::move(settings)) {
  size_t cores = std::max(1u, std::thread::hardware_concurrency());
  max_running_ = std::clamp<size_t>(static_cast<size_t>(std::max(settings_.limits.running, 1)), 1, cores);
  if (!settings_.clock) settings_.clock = [] { return g_get_monotonic_time() / 1000; };
}

Queue::~Queue() {
  if (idle_timer_) g_source_remove(idle_timer_);
  // Children and servers are killed and reaped as they go; fetches are called off.
  running_.clear();
  queued_.clear();
  fetching_.clear();
  servers_.clear();
}

Queue::Order Queue::order_of(const Job& job) {
  return {job.drawing.budget == Budget::First ? 0 : 1, job.drawing.priority, job.arrival};
}

size_t Queue::waiting() const {
  size_t count = queued_.size();
  for (const auto& [url, entry] : fetching_) count += entry.jobs.size();
  return count;
}

size_t Queue::fetches() const {
  return static_cast<size_t>(std::count_if(fetching_.begin(), fetching_.end(),
                                           [](const auto& entry) { return entry.second.fetch || entry.second.read; }));
}

size_t Queue::web_pictures_held() const {
  return static_cast<size_t>(
      std::count_if(fetched_.begin(), fetched_.end(), [](const auto& entry) { return !entry.second.expired(); }));
}

std::vector<pid_t> Queue::running_pids() const {
  std::vector<pid_t> pids;
  for (const auto& [arrival, job] : running_) {
    if (job->child) pids.push_back(job->child->pid());
    if (job->server) pids.push_back(job->server->pid());
  }
  return pids;
}

std::vector<pid_t> Queue::server_pids() const {
  std::vector<pid_t> pids;
  for (const auto& serving : servers_) pids.push_back(serving.server->pid());
  return pids;
}

bool Queue::served(const std::string& bytes) const {
  return settings_.svg_servers && !bytes.empty() && !picture::bitmap_format(bytes);
}

bool Queue::is_svg(const Job& job) const { return job.drawing.bytes && served(*job.drawing.bytes); }

size_t Queue::processes() const {
  auto alone = std::count_if(running_.begin(), running_.end(), [](const auto& entry) { return !entry.second->server; });
  return static_cast<size_t>(alone) + servers_.size();
}

void Queue::end_server(picture_server::Server* server) {
  auto found = std::find_if(servers_.begin(), servers_.end(),
                            [&](const Serving& serving) { return serving.server.get() == server; });
  if (found == servers_.end()) return;
  memory_in_use_ -= settings_.limits.memory_bytes;
  servers_.erase(found);  // its group killed, it reaped
}

bool Queue::end_an_idle_server() {
  Serving* longest = nullptr;
  for (auto& serving : servers_)
    if (!serving.server->busy() && (!longest || serving.idle_since < longest->idle_since)) longest = &serving;
  if (!longest) return false;
  end_server(longest->server.get());
  return true;
}

void Queue::end_idle_servers() {
  int64_t now = settings_.clock();
  std::vector<picture_server::Server*> due;
  for (auto& serving : servers_)
    if (!serving.server->busy() && now - serving.idle_since >= settings_.limits.server_idle_ms)
      due.push_back(serving.server.get());
  for (auto* server : due) end_server(server);
  pump();
  arm_idle_timer();
}

void Queue::arm_idle_timer() {
  if (idle_timer_) return;
  std::optional<int64_t> first;
  for (auto& serving : servers_)
    if (!serving.server->busy() && (!first || serving.idle_since < *first)) first = serving.idle_since;
  if (!first) return;
  int64_t wait = std::max<int64_t>(0, *first + settings_.limits.server_idle_ms - settings_.clock());
  idle_timer_ = g_timeout_add(static_cast<guint>(wait), [](gpointer data) {
    auto* self = static_cast<Queue*>(data);
    self->idle_timer_ = 0;
    self->end_idle_servers();
    return G_SOURCE_REMOVE;
  }, this);
}

void Queue::add(Drawing drawing, Done done) {
  auto job = std::make_unique<Job>();
  job->memory_bytes = settings_.limits.memory_bytes;
  if (job->memory_bytes > settings_.limits.memory_total_bytes) return done(fail(TOO_LARGE));
  if (waiting() >= settings_.max_waiting) return done(fail(FULL));
  job->drawing = std::move(drawing);
  job->done = std::move(done);
  job->arrival = ++arrivals_;
  if (auto key = source_key(job->drawing)) {
    auto held = job->drawing.read_only ? fetched_.end() : fetched_.find(*key);
    if (held != fetched_.end()) {
      job->drawing.bytes = held->second.lock();
      if (!job->drawing.bytes) fetched_.erase(held);
    }
    if (!job->drawing.bytes) {
      auto [entry, is_new] = fetching_.try_emplace(*key);
      entry->second.jobs.push_back(std::move(job));
      if (is_new) fetch_turns_.push_back(*key);
      start_fetches();
      return;
    }
  }
  enqueue(std::move(job));
  pump();
}

void Queue::enqueue(std::unique_ptr<Job> job) {
  Order order = order_of(*job);
  queued_.emplace(order, std::move(job));
}

size_t Queue::in_hand(std::string_view kind) const {
  size_t count = 0;
  for (const auto& [key, entry] : fetching_)
    if (kind_of(key) == kind && (entry.fetch || entry.read)) count++;
  for (const auto& [key, bytes] : fetched_)
    if (kind_of(key) == kind && !bytes.expired()) count++;
  return count;
}

void Queue::start_fetches() {
  // Bytes held for waiting drawings count with those on their way, so that
  // pictures read faster than they are drawn wait unread. Web pictures, local
  // ones and local ones read for the page alone are counted apart: addresses
  // that never answer keep no file from being read, and drawings waiting for
  // their turn no bitmap the page decodes itself.
  for (auto turn = fetch_turns_.begin(); turn != fetch_turns_.end();) {
    std::string key = *turn;
    auto entry = fetching_.find(key);
    if (entry == fetching_.end()) {
      turn = fetch_turns_.erase(turn);
      continue;
    }
    if (in_hand(kind_of(key)) >= settings_.limits.in_hand) {
      ++turn;
      continue;
    }
    turn = fetch_turns_.erase(turn);
    auto then = [this, key](Outcome<std::string> body) { fetched(key, std::move(body)); };
    if (key.starts_with(WEB)) {
      entry->second.fetch = std::make_unique<picture_fetch::Fetch>(key.substr(WEB.size()), settings_.limits, then);
      continue;
    }
    bool read_only = key.starts_with(FILE_READ);
    picture_read::Reader reader = settings_.read;
    if (read_only) {
      // Past the page's bound the file is drawn; past what may be read at all
      // it is refused as reading it for the page always said.
      reader = [read = settings_.read ? settings_.read : picture_read::Reader(media::read_image)](
                   const std::string& path, size_t limit) -> Outcome<std::string> {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > picture_limits::MAX_FILE_BYTES)
          return Outcome<std::string>::failure(media::image_too_large());
        auto small = read(path, limit);
        if (!small.ok() && small.error() == media::image_too_large())
          return Outcome<std::string>::failure(std::string(FOR_DRAWING));
        return small;
      };
    }
    entry->second.read = std::make_unique<picture_read::Read>(
        key.substr(FILE_READ.size()), read_only ? settings_.limits.direct_bytes : picture_limits::MAX_FILE_BYTES,
        std::move(reader), then);
  }
}

void Queue::fetched(const std::string& key, Outcome<std::string> body) {
  auto entry = fetching_.find(key);
  if (entry == fetching_.end()) return;
  std::vector<std::unique_ptr<Job>> jobs = std::move(entry->second.jobs);
  fetching_.erase(entry);  // its fetch or read has answered and is done with
  std::vector<std::unique_ptr<Job>> read;
  if (body.ok()) {
    auto bytes = std::make_shared<const std::string>(std::move(body.value()));
    for (auto& job : jobs) {
      if (job->drawing.read_only) {
        read.push_back(std::move(job));
        continue;
      }
      fetched_[key] = bytes;
      job->drawing.bytes = bytes;
      enqueue(std::move(job));
    }
    jobs.clear();
    for (auto& job : read) job->drawing.bytes = bytes;
    // The page is told to have a file that is no bitmap drawn: a server
    // starts its engine now rather than when the drawing is asked for.
    if (!read.empty() && served(*bytes)) warm();
  }
  start_fetches();
  pump();
  for (auto& job : read) job->done(std::string(*job->drawing.bytes));
  for (auto& job : jobs)
    job->done(job->drawing.read_only ? fail(body.error()) : fail(std::string(NOT_FETCHED) + body.error()));
}

size_t Queue::picture_memory(const Job& job) const {
  const auto& bytes = job.drawing.bytes;
  return bytes ? settings_.limits.picture_copies * bytes->size() : 0;
}

void Queue::pump() {
  if (pumping_) return;
  pumping_ = true;
  while (!queued_.empty()) {
    auto next = queued_.begin();
    picture_server::Server* idle = nullptr;
    bool soon_idle = false;
    if (is_svg(*next->second))
      for (auto& serving : servers_) {
        if (!serving.server->busy() && serving.server->alive()) idle = serving.server.get();
        soon_idle = soon_idle || (serving.server->calling_off() && serving.server->alive());
      }
    // A server ending a called-off drawing is warm in a moment; a new one
    // would pay the engine's start.
    if (!idle && soon_idle) break;
    // The first in order waits for room rather than be overtaken for ever;
    // an idle server makes room for it.
    size_t picture = picture_memory(*next->second);
    size_t needed = picture + (idle ? 0 : next->second->memory_bytes);
    // A drawing alone runs whatever its picture's copies.
    bool room = (idle || processes() < max_running_) &&
                (memory_in_use_ + needed <= settings_.limits.memory_total_bytes || memory_in_use_ == 0);
    if (!room && end_an_idle_server()) continue;
    if (!room) break;
    std::unique_ptr<Job> job = std::move(next->second);
    queued_.erase(next);
    job->picture_bytes = picture;
    memory_in_use_ += picture;
    if (idle)
      serve(std::move(job), idle);
    else
      start(std::move(job));
  }
  pumping_ = false;
  std::erase_if(fetched_, [](const auto& entry) { return entry.second.expired(); });
  // Bytes handed over make room for the next picture to be read or fetched.
  start_fetches();
}

void Queue::serve(std::unique_ptr<Job> job, picture_server::Server* server) {
  const Drawing& drawing = job->drawing;
  const picture_limits::Limits& limits = settings_.limits;
  picture_server::Request request;
  request.width = drawing.box.width;
  request.height = drawing.box.height;
  request.scale = drawing.scale;
  request.cpu_ms = processor_budget_ms(drawing.budget, limits);
  request.memory_bytes = job->memory_bytes;
  // Handed over: a fetched picture's bytes go with the last drawing that needs them.
  request.bytes = std::move(job->drawing.bytes);
  request.output_limit = picture_output::limit(limits);
  request.backstop_ms = limits.backstop_ms;
  uint64_t arrival = job->arrival;
  job->server = server;
  running_.emplace(arrival, std::move(job));
  server->draw(std::move(request), [this, arrival](Ending ending) { ended(arrival, std::move(ending)); });
}

void Queue::start(std::unique_ptr<Job> job) {
  const Drawing& drawing = job->drawing;
  const picture_limits::Limits& limits = settings_.limits;
  if (is_svg(*job)) {
    auto* server = start_server();
    if (!server) {
      memory_in_use_ -= job->picture_bytes;
      return job->done(fail(NOT_STARTED));
    }
    return serve(std::move(job), server);
  }
  picture_process::Spec spec;
  spec.program = settings_.program;
  spec.args = {number_text(drawing.box.width), number_text(drawing.box.height), number_text(drawing.scale)};
  spec.environment = environment(job->memory_bytes, processor_budget_ms(drawing.budget, limits));
  spec.input = input_file(drawing.bytes ? std::string_view(*drawing.bytes) : std::string_view());
  // Handed over: a fetched picture's bytes go with the last drawing that needs them.
  job->drawing.bytes.reset();
  spec.output_limit = picture_output::limit(limits);
  spec.backstop_ms = limits.backstop_ms;
  uint64_t arrival = job->arrival;
  job->child = picture_process::Process::start(std::move(spec), [this, arrival](Ending ending) {
    ended(arrival, std::move(ending));
  });
  if (!job->child) {
    memory_in_use_ -= job->picture_bytes;
    return job->done(fail(NOT_STARTED));
  }
  memory_in_use_ += job->memory_bytes;
  running_.emplace(arrival, std::move(job));
}

picture_server::Server* Queue::start_server() {
  const picture_limits::Limits& limits = settings_.limits;
  // A server lives on after the drawing: it is told its limits, and each
  // drawing's budget comes with the drawing.
  auto slot = std::make_shared<picture_server::Server*>(nullptr);
  auto server = picture_server::Server::start(settings_.program, environment(limits.memory_bytes, limits.time_ms),
                                              [this, slot] {
                                                end_server(*slot);
                                                pump();
                                              });
  if (!server) return nullptr;
  *slot = server.get();
  memory_in_use_ += limits.memory_bytes;
  servers_.push_back({std::move(server), settings_.clock()});
  return *slot;
}

void Queue::warm() {
  bool idle = std::any_of(servers_.begin(), servers_.end(), [](const Serving& serving) {
    return !serving.server->busy() && serving.server->alive();
  });
  // One at a time, and only into room no drawing waits for: a card shown
  // again reads its file again but may show a drawing the page kept, so a
  // read does not promise a drawing. It idles, and ends, as any other.
  if (idle || !queued_.empty() || processes() >= max_running_ ||
      memory_in_use_ + settings_.limits.memory_bytes > settings_.limits.memory_total_bytes)
    return;
  if (start_server()) arm_idle_timer();
}

std::vector<std::string> Queue::environment(size_t memory_bytes, int cpu_ms) const {
  const picture_limits::Limits& limits = settings_.limits;
  // Few malloc arenas keep a drawing's memory what the picture needs, not
  // what the machine's cores would have; the parent's pid lets the program
  // end with the editor.
  return {
      "MALLOC_ARENA_MAX=2",
      "KELVARIS_PICTURE_MEMORY=" + std::to_string(memory_bytes),
      "KELVARIS_PICTURE_CPU_MS=" + std::to_string(cpu_ms),
      "KELVARIS_PICTURE_MAX_SIDE=" + std::to_string(limits.max_side),
      "KELVARIS_PICTURE_MAX_PIXELS=" + std::to_string(limits.max_pixels),
      "KELVARIS_PICTURE_PARENT=" + std::to_string(getpid()),
  };
}

void Queue::server_done(picture_server::Server* server) {
  if (server->pid() < 0) {
    end_server(server);
    return;
  }
  for (auto& serving : servers_)
    if (serving.server.get() == server) serving.idle_since = settings_.clock();
  arm_idle_timer();
}

void Queue::ended(uint64_t arrival, Ending ending) {
  auto found = running_.find(arrival);
  if (found == running_.end()) return;
  std::unique_ptr<Job> job = std::move(found->second);
  running_.erase(found);
  memory_in_use_ -= job->picture_bytes;
  if (auto* server = job->server)
    server_done(server);
  else
    memory_in_use_ -= job->memory_bytes;
  Result result = classify(*job, std::move(ending));
  pump();
  job->done(std::move(result));
}

Result Queue::classify(const Job& job, Ending ending) const {
  long budget = processor_budget_ms(job.drawing.budget, settings_.limits);
  // The processor time a reap reports is sampled, and reads up to about one
  // part in a hundred under the limit the kernel enforced on it.
  bool over = ending.cpu_ms >= budget - budget / 20;
  switch (ending.how) {
    case Ending::How::TooMuchOutput: return fail(TOO_MUCH_OUTPUT);
    // A program that spent its processor time ran past its budget whatever
    // ended it; otherwise the machine kept it waiting.
    case Ending::How::Backstop: return fail(over ? OVER_BUDGET : BACKSTOP);
    case Ending::How::Exited: break;
  }
  int status = ending.status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (!picture_output::well_formed(ending.output, settings_.limits)) return fail(BAD_OUTPUT);
    return std::move(ending.output);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == picture::PAST_LIMIT) return fail(OVER_BUDGET);
  // Only the kernel's processor limit sends SIGXCPU, however little time the
  // sampled figure shows on a busy machine; a SIGKILL may be that limit's
  // hard stop or anything else, so the time decides.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && over)))
    return fail(OVER_BUDGET);
  return fail(FAILED);
}

void Queue::cancel(const std::vector<std::string>& ids) {
  std::set<std::string_view> named(ids.begin(), ids.end());
  auto called_off = [&](const Job& job) { return named.contains(job.drawing.id); };
  std::vector<std::unique_ptr<Job>> cancelled;
  for (auto it = queued_.begin(); it != queued_.end();) {
    if (!called_off(*it->second)) {
      ++it;
      continue;
    }
    cancelled.push_back(std::move(it->second));
    it = queued_.erase(it);
  }
  for (auto it = fetching_.begin(); it != fetching_.end();) {
    auto& jobs = it->second.jobs;
    for (auto job = jobs.begin(); job != jobs.end();) {
      if (!called_off(**job)) {
        ++job;
        continue;
      }
      cancelled.push_back(std::move(*job));
      job = jobs.erase(job);
    }
    if (!jobs.empty()) {
      ++it;
      continue;
    }
    // No one waits for it any more: the fetch is called off.
    std::erase(fetch_turns_, it->first);
    it = fetching_.erase(it);
  }
  for (auto it = running_.begin(); it != running_.end();) {
    if (!called_off(*it->second)) {
      ++it;
      continue;
    }
    if (auto* server = std::exchange(it->second->server, nullptr))
      // The server ends the drawing's web process and stays; it takes the
      // next drawing once it has answered this one, its picture let go.
      server->call_off([this, server, picture = it->second->picture_bytes](Ending) {
        memory_in_use_ -= picture;
        server_done(server);
        pump();
      });
    else
      memory_in_use_ -= it->second->memory_bytes + it->second->picture_bytes;
    it->second->child.reset();  // its group killed, it reaped
    cancelled.push_back(std::move(it->second));
    it = running_.erase(it);
  }
  for (auto& job : cancelled) job->drawing.bytes.reset();
  start_fetches();
  pump();
  for (auto& job : cancelled) job->done(fail(CANCELLED));
}

}  // namespace picture_queue
