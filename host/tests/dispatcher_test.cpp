#include "dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "automation.h"
#include "command_support.h"
#include "commands.h"
#include "runtime.h"

using dispatcher::Dispatcher;
using dispatcher::Reply;
using json = nlohmann::json;

namespace {

struct Fixture {
  InlineRuntime runtime;
  AutomationDirectory automation;
  Dispatcher dispatcher{runtime, {&automation, nullptr}};

  Reply call(std::string_view name, std::string body = "{}") {
    Reply out = Reply::fail("no answer");
    int answers = 0;
    dispatcher.dispatch(name, std::move(body), [&](Reply r) {
      out = std::move(r);
      answers++;
    });
    EXPECT_EQ(answers, 1);
    return out;
  }
};

}  // namespace

TEST(Dispatcher, TableHasTheEighteenCommands) {
  std::set<std::string> names;
  for (const auto& c : dispatcher::COMMANDS()) names.insert(c.name);
  EXPECT_EQ(names.size(), 18u);
  EXPECT_EQ(dispatcher::COMMANDS().front().name, std::string("open_project"));
  EXPECT_EQ(dispatcher::COMMANDS().back().name, std::string("service_request"));
}

TEST(Dispatcher, FrameErrors) {
  Fixture f;
  int ran = 0;
  f.dispatcher.set_handler("read_image_path", [&](const dispatcher::Call&) {
    ran++;
    return Reply::json(nullptr);
  });
  f.dispatcher.set_handler("telemetry_remove", [&](const dispatcher::Call&) {
    ran++;
    return Reply::json(nullptr);
  });
  struct Case {
    const char* name;
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"open_everything", "{}", "Command open_everything not found"},
      {"save_project", R"({"path":"/x"})", "command save_project missing required key contents"},
      {"read_image_path", R"({"target":5})",
       "invalid args `target` for command `read_image_path`: invalid type: integer `5`, expected a string"},
      {"read_image_path", R"({"target":null})",
       "invalid args `target` for command `read_image_path`: invalid type: null, expected a string"},
      {"telemetry_remove", R"({"ids":["a",3]})",
       "invalid args `ids` for command `telemetry_remove`: invalid type: integer `3`, expected a string"},
      {"library_edit", R"({"action":"write","path":"a","skipExisting":"yes"})",
       "invalid args `skipExisting` for command `library_edit`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const Case& c : cases) {
    Reply r = f.call(c.name, c.body);
    EXPECT_EQ(r.kind, Reply::Kind::Error) << c.name;
    EXPECT_EQ(r.error, c.expected);
  }
  EXPECT_EQ(ran, 0);
}

TEST(Dispatcher, OptionalNullIsAbsentAndUnknownKeysIgnored) {
  Fixture f;
  json seen;
  f.dispatcher.set_handler("open_comment_link", [&](const dispatcher::Call& call) {
    seen = call.args;
    return Reply::json(nullptr);
  });
  Reply r = f.call("open_comment_link", R"({"target":"a.txt","projectPath":null,"extra":1})");
  EXPECT_EQ(r.kind, Reply::Kind::Json);
  EXPECT_EQ(seen, (json{{"target", "a.txt"}}));
}

TEST(Dispatcher, UnbuiltCommandsSaySoInsteadOfSucceeding) {
  Fixture f;
  Reply r = f.call("library_list");
  EXPECT_EQ(r.kind, Reply::Kind::Error);
  EXPECT_NE(r.error.find("not available"), std::string::npos);
}

TEST(Dispatcher, RawBodyReachesSaveCanvasPng) {
  Fixture f;
  std::string got;
  f.dispatcher.set_handler("save_canvas_png", [&](const dispatcher::Call& call) {
    got = call.body;
    return Reply::json(false);
  });
  std::string body = std::string("{\"a\":1}\n\x89PNG\0\xff", 14);
  f.call("save_canvas_png", body);
  EXPECT_EQ(got, body);
}

TEST(Dispatcher, ThrowingBodyFailsOnlyItsCall) {
  Fixture f;
  f.dispatcher.set_handler("library_list", [](const dispatcher::Call&) -> Reply { throw std::runtime_error("boom"); });
  Reply r = f.call("library_list");
  EXPECT_EQ(r.kind, Reply::Kind::Error);
  EXPECT_NE(r.error.find("boom"), std::string::npos);
}

TEST(Dispatcher, AutomationCommandsWithoutADirectory) {
  Fixture f;
  install_commands(f.dispatcher);
  EXPECT_EQ(f.call("automation_ready").value, json(false));
  EXPECT_EQ(f.call("automation_next").value, json(nullptr));
  Reply finish = f.call("automation_finish", R"({"requestId":"x","result":null})");
  EXPECT_EQ(finish.error, "自动化会话未启动。");
}

// Two calls on the real pool run at the same time: the second answers while the
// first is still waiting for it.
TEST(Dispatcher, PoolCallsDoNotWaitForEachOther) {
  GlibRuntime runtime(4);
  AutomationDirectory automation;
  Dispatcher d(runtime, {&automation, nullptr});
  std::atomic<bool> second_ran{false};
  d.set_handler("library_list", [&](const dispatcher::Call&) {
    for (int i = 0; i < 500 && !second_ran; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Reply::json(second_ran.load());
  });
  d.set_handler("telemetry_list", [&](const dispatcher::Call&) {
    second_ran = true;
    return Reply::json(json::array());
  });
  std::vector<Reply> replies;
  d.dispatch("library_list", "{}", [&](Reply r) { replies.push_back(std::move(r)); });
  d.dispatch("telemetry_list", "{}", [&](Reply r) { replies.push_back(std::move(r)); });
  for (int i = 0; i < 1000 && replies.size() < 2; i++) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].value, json(true));  // library_list saw the other call finish first
}
