#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.h"
#include "dialogs.h"
#include "dispatcher.h"
#include "network.h"
#include "picture_draw.h"

// Runs command bodies at once on the calling thread.
class InlineRuntime : public dispatcher::Runtime {
 public:
  void spawn_blocking(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { task(); }
};

// Answers every dialog with `answer` and remembers how it was asked. A test
// that expects only one kind of dialog fails when the other one is shown.
class FakeDialogs : public Dialogs {
 public:
  enum class Expect { Any, Open, Save };
  explicit FakeDialogs(Expect expect = Expect::Any) : expect_(expect) {}

  std::optional<std::string> answer;
  int shown = 0;
  std::string title, suggested;
  Filter filter;

  std::optional<std::string> pick_open(const std::string& t, const Filter& f) override {
    if (expect_ == Expect::Save) ADD_FAILURE() << "no open dialog expected";
    return record(t, f);
  }
  std::optional<std::string> pick_save(const std::string& t, const Filter& f, const std::string& name) override {
    if (expect_ == Expect::Open) ADD_FAILURE() << "no save dialog expected";
    suggested = name;
    return record(t, f);
  }

 private:
  std::optional<std::string> record(const std::string& t, const Filter& f) {
    shown++;
    title = t;
    filter = f;
    return answer;
  }
  Expect expect_;
};

// The commands of this build, answered synchronously with fake dialogs.
struct CommandHarness {
  InlineRuntime runtime;
  FakeDialogs dialogs;
  network::Services services = network::built_in_services();
  dispatcher::Dispatcher dispatcher{runtime, {nullptr, &dialogs, &services}, commands::table()};

  explicit CommandHarness(FakeDialogs::Expect expect = FakeDialogs::Expect::Any) : dialogs(expect) {}
  // As the editor's exit: the drawings its commands started (the drawing
  // servers kept idle among them) end with it, not with the test program.
  ~CommandHarness() { picture_draw::shutdown(); }

  dispatcher::Reply call(std::string_view name, const nlohmann::json& args) { return call_raw(name, args.dump()); }
  dispatcher::Reply call_raw(std::string_view name, std::string body) {
    dispatcher::Reply out = dispatcher::Reply::fail("no answer");
    dispatcher.dispatch(name, std::move(body), [&](dispatcher::Reply r) { out = std::move(r); });
    return out;
  }
};
