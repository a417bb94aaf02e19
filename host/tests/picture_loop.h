#pragma once
#include <glib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "outcome.h"
#include "picture_fetch.h"
#include "picture_queue.h"

// Runs the default main context, where drawings and fetches are watched,
// until `done` holds. Every drawing has its backstop and every fetch its time
// limit, so something always comes.
inline void run_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// A drawing's outcome, the queue run until it came.
inline Outcome<std::string> draw_in(picture_queue::Queue& queue, picture_queue::Drawing drawing) {
  std::optional<Outcome<std::string>> out;
  queue.add(std::move(drawing), [&](Outcome<std::string> drawn) { out = std::move(drawn); });
  run_until([&] { return out.has_value(); });
  return std::move(*out);
}

// A fetch's outcome, run until it came.
inline Outcome<std::string> fetch_now(std::string_view url, const picture_limits::Limits& limits) {
  std::optional<Outcome<std::string>> out;
  picture_fetch::Fetch fetch(url, limits, [&](Outcome<std::string> body) { out = std::move(body); });
  run_until([&] { return out.has_value(); });
  return std::move(*out);
}

// Collects the answers of drawings added to a queue, by name.
struct Answers {
  std::map<std::string, Outcome<std::string>> by_name;
  std::vector<std::string> order;
  picture_queue::Done to(const std::string& name) {
    return [this, name](Outcome<std::string> out) {
      order.push_back(name);
      by_name.emplace(name, std::move(out));
    };
  }
  bool has(const std::string& name) const { return by_name.contains(name); }
  // The reason it failed, or "" when it was drawn; "unanswered" while it waits.
  std::string reason(const std::string& name) const {
    auto it = by_name.find(name);
    if (it == by_name.end()) return "unanswered";
    return it->second.ok() ? "" : it->second.error();
  }
};

// What a command answers, the main context run until it did.
template <typename Harness>
dispatcher::Reply call_async(Harness& commands, std::string_view name, std::string body) {
  std::optional<dispatcher::Reply> out;
  commands.dispatcher.dispatch(name, std::move(body), [&](dispatcher::Reply r) { out = std::move(r); });
  run_until([&] { return out.has_value(); });
  return std::move(*out);
}
