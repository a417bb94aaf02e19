#include "dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "automation.h"
#include "command_support.h"
#include "commands.h"
#include "decoding_paths.h"
#include "json_text.h"
#include "runtime.h"
#include "test_support.h"

using dispatcher::CommandSpec;
using dispatcher::Dispatcher;
using dispatcher::Reply;
using json = nlohmann::json;

namespace {

struct Fixture {
  InlineRuntime runtime;
  AutomationDirectory automation;
  Dispatcher dispatcher{runtime, {&automation, nullptr}, commands::table()};
  std::map<std::string, int> runs;
  std::map<std::string, json> args;  // of each command's last run

  // A body that only counts its runs and keeps their arguments.
  void stub(const std::string& name) {
    dispatcher.set_handler(name, [this, name](const dispatcher::Call& call) {
      runs[name]++;
      args[name] = call.args;
      return Reply::json(nullptr);
    });
  }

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

// Valid arguments for every required parameter of a command.
json required_args(const dispatcher::CommandSpec& spec) {
  json args = json::object();
  for (const auto& p : spec.params) {
    if (!p.required) continue;
    switch (p.type) {
      case dispatcher::ArgType::Text: args[p.key] = "a"; break;
      case dispatcher::ArgType::Boolean: args[p.key] = true; break;
      case dispatcher::ArgType::Any: args[p.key] = json::object(); break;
      case dispatcher::ArgType::TextList: args[p.key] = {"a"}; break;
    }
  }
  return args;
}

}  // namespace

TEST(Dispatcher, TableNamesEachCommandOnceInRegistrationOrder) {
  std::set<std::string> names;
  for (const auto& c : commands::table()) names.insert(c.name);
  EXPECT_EQ(names.size(), commands::table().size());
  EXPECT_EQ(commands::table().front().name, std::string("open_project"));
  EXPECT_EQ(commands::table().back().name, std::string("service_request"));
}

TEST(Dispatcher, FrameErrors) {
  Fixture f;
  f.stub("read_image_path");
  f.stub("telemetry_remove");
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
  EXPECT_TRUE(f.runs.empty());
}

TEST(Dispatcher, OptionalNullIsAbsentAndUnknownKeysIgnored) {
  Fixture f;
  f.stub("open_comment_link");
  Reply r = f.call("open_comment_link", R"({"target":"a.txt","projectPath":null,"extra":1})");
  EXPECT_EQ(r.kind, Reply::Kind::Json);
  EXPECT_EQ(f.args["open_comment_link"], (json{{"target", "a.txt"}}));
}

namespace {

// Bodies that answer the index of their row, so a call shows which row ran.
template <size_t I>
Reply answer_row(const dispatcher::Call&) {
  return Reply::json(I);
}
template <size_t I>
void answer_row_later(const dispatcher::Call&, dispatcher::Responder done) {
  done(Reply::json(I));
}

// The real table's rows (names, arguments, modes) with marked bodies.
template <size_t... I>
std::vector<CommandSpec> marked_rows(std::index_sequence<I...>) {
  std::span<const CommandSpec> real = commands::table();
  std::vector<CommandSpec> rows;
  auto add = [&](size_t i, dispatcher::Body body, dispatcher::AsyncBody start) {
    if (i >= real.size()) return;
    const CommandSpec& c = real[i];
    if (c.mode == dispatcher::RunMode::Async) rows.emplace_back(c.name, c.params, start);
    else rows.emplace_back(c.name, c.params, c.mode, body);
    rows.back().raw_body = c.raw_body;
  };
  (add(I, answer_row<I>, answer_row_later<I>), ...);
  return rows;
}

}  // namespace

// Each name reaches its own row's body, whatever its mode.
TEST(Dispatcher, EveryRowAnswersWithItsOwnBody) {
  constexpr size_t MARKS = 64;
  ASSERT_LE(commands::table().size(), MARKS) << "more commands than marked bodies";
  std::vector<CommandSpec> rows = marked_rows(std::make_index_sequence<MARKS>());
  ASSERT_EQ(rows.size(), commands::table().size());
  InlineRuntime runtime;
  Dispatcher d(runtime, {}, rows);
  for (size_t i = 0; i < rows.size(); i++) {
    std::vector<Reply> replies;
    d.dispatch(rows[i].name, rows[i].raw_body ? "raw" : required_args(rows[i]).dump(), [&](Reply r) { replies.push_back(std::move(r)); });
    ASSERT_EQ(replies.size(), 1u) << rows[i].name;
    EXPECT_EQ(replies[0].value, json(i)) << rows[i].name << ": " << replies[0].error;
  }
}

// A name that is not in the table is refused where it is given: replacing its
// body, or building a table that holds it twice or without a body.
TEST(Dispatcher, MisspeltOrIncompleteCommandsFailLoudly) {
  Fixture f;
  EXPECT_THROW(f.stub("libary_list"), std::invalid_argument);
  EXPECT_THROW(f.stub("library_list "), std::invalid_argument);
  EXPECT_NO_THROW(f.stub("library_list"));

  const CommandSpec twice[] = {{"library_list", {}, dispatcher::RunMode::Pool, answer_row<0>},
                               {"library_list", {}, dispatcher::RunMode::Pool, answer_row<1>}};
  InlineRuntime runtime;
  EXPECT_THROW(Dispatcher(runtime, {}, twice), std::invalid_argument);
  EXPECT_THROW(CommandSpec("library_list", {}, dispatcher::RunMode::Pool, nullptr), std::invalid_argument);
  EXPECT_THROW(CommandSpec("library_list", {}, dispatcher::RunMode::Async, answer_row<0>), std::invalid_argument);
  EXPECT_THROW(CommandSpec("service_request", {}, dispatcher::AsyncBody(nullptr)), std::invalid_argument);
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
  EXPECT_EQ(f.call("automation_ready").value, json(false));
  EXPECT_EQ(f.call("automation_next").value, json(nullptr));
  Reply finish = f.call("automation_finish", R"({"requestId":"x","result":null})");
  EXPECT_EQ(finish.error, "自动化会话未启动。");
}

namespace {

class AutomationReplyOnEachPath : public ::testing::TestWithParam<decoding_paths::Decoding> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Each, AutomationReplyOnEachPath,
                         ::testing::Values(decoding_paths::Decoding::Portable, decoding_paths::Decoding::Avx2,
                                           decoding_paths::Decoding::Avx512),
                         [](const auto& info) { return decoding_paths::id(info.param); });

// A reply's texts reach the reply file whole, also where an escape sits at
// the end of a vector block of the decoding.
TEST_P(AutomationReplyOnEachPath, KeepsEveryCharacter) {
  if (!decoding_paths::available(GetParam())) GTEST_SKIP() << decoding_paths::lacking(GetParam());
  decoding_paths::Only only(GetParam());
  const std::string id = "0a9c3b4e-1111-4222-8333-444455556666";
  const std::string comments[] = {
      std::string(31, 'a') + "\n",  // the escape ends a 32-byte block
      std::string(54, 'a') + "\"aaaaaaa\nend",  // the second escape ends a 64-byte block
      std::string(95, 'a') + "\t" + std::string(63, 'b') + "\u00e9\"",
  };
  for (const std::string& comment : comments) {
    TempDir dir;
    auto automation = AutomationDirectory::from_args({"kelvaris", "--automation", dir.path()});
    InlineRuntime runtime;
    Dispatcher d(runtime, {&automation, nullptr}, commands::table());
    write_text(dir.file(id + ".request.json"), "{}");
    json result = {{"version", 1}, {"ok", true}, {"results", {{{"comment", comment}}}}, {"changed", false}};
    std::vector<Reply> replies;
    d.dispatch("automation_next", "{}", [&](Reply r) { replies.push_back(std::move(r)); });
    d.dispatch("automation_finish", json{{"requestId", id}, {"result", result}}.dump(),
               [&](Reply r) { replies.push_back(std::move(r)); });
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].kind, Reply::Kind::Json) << replies[1].error;
    EXPECT_EQ(json::parse(read_text(dir.file(id + ".response.json"))), result) << comment;
  }
}

// Two calls on the real pool run at the same time: the second answers while the
// first is still waiting for it. Both waits allow a minute, for a busy machine.
TEST(Dispatcher, PoolCallsDoNotWaitForEachOther) {
  GlibRuntime runtime(4);
  AutomationDirectory automation;
  Dispatcher d(runtime, {&automation, nullptr}, commands::table());
  std::atomic<bool> second_ran{false};
  d.set_handler("library_list", [&](const dispatcher::Call&) {
    for (int i = 0; i < 6000 && !second_ran; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Reply::json(second_ran.load());
  });
  d.set_handler("telemetry_list", [&](const dispatcher::Call&) {
    second_ran = true;
    return Reply::json(json::array());
  });
  // Replies are kept by command: which one the main loop delivers first is the scheduler's choice.
  std::map<std::string, Reply> replies;
  for (const char* name : {"library_list", "telemetry_list"}) {
    d.dispatch(name, "{}", [&replies, name](Reply r) { replies.emplace(name, std::move(r)); });
  }
  for (int i = 0; i < 12000 && replies.size() < 2; i++) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies.at("library_list").value, json(true));  // it saw the other call finish while it waited
  EXPECT_EQ(replies.at("telemetry_list").value, json::array());
}

// Every command, today's and those still to come, is guarded by the reach its
// table declares: a text that names a file or reaches the system holds no NUL.
// Other control characters are the commands' own to judge.
TEST(CommandFrame, TextsAreRefusedByWhereTheyGo) {
  const std::string bad[] = {std::string(1, '\0'), "\x01", "\t", "\n", "\x1f", "\x7f", "\u0085"};
  int guarded = 0;
  for (const auto& spec : commands::table()) {
    for (const auto& param : spec.params) {
      if (param.reach == dispatcher::Reach::Host) continue;
      guarded++;
      for (const std::string& c : bad) {
        Fixture f;
        f.stub(spec.name);
        json args = required_args(spec);
        std::string text = "/tmp/a" + c + "b.kelvaris";
        args[param.key] = param.type == dispatcher::ArgType::TextList ? json{text} : json(text);
        Reply r = f.call(spec.name, args.dump());
        bool nul = c[0] == '\0';
        std::string where = std::string("invalid args `") + param.key + "` for command `" + spec.name + "`: ";
        if (nul) {
          EXPECT_EQ(r.error, where + "invalid value: a text with a NUL character, expected a text without NUL characters");
        } else {
          EXPECT_EQ(r.kind, Reply::Kind::Json) << spec.name << " " << param.key << ": " << r.error;
        }
        EXPECT_EQ(f.runs[spec.name], r.kind == Reply::Kind::Json ? 1 : 0);
      }
    }
  }
  EXPECT_GT(guarded, 0);
}

// The paths of the reported attack: the system calls would have stopped at
// the NUL while the extension checks saw the whole text.
TEST(CommandFrame, NulInAPathReachesNoFile) {
  TempDir dir;
  write_text(dir.file("account"), "root:x:0:0");
  write_text(dir.file("p.kelvaris"), "old");
  CommandHarness h;
  const std::string nul(1, '\0');
  Reply image = h.call("read_image_path", {{"target", "x.png"}, {"projectPath", dir.file("account") + nul + "/p.kelvaris"}});
  EXPECT_EQ(image.kind, Reply::Kind::Error);
  EXPECT_TRUE(image.error.starts_with("invalid args `projectPath` for command `read_image_path`")) << image.error;
  Reply link = h.call("open_comment_link", {{"target", "run.sh"}, {"projectPath", dir.path() + nul + "/p.kelvaris"}});
  EXPECT_TRUE(link.error.starts_with("invalid args `projectPath` for command `open_comment_link`")) << link.error;
  Reply save = h.call("save_project", {{"path", dir.file("p.kelvaris") + nul + ".other"},
                                       {"contents", R"({"format":"kelvaris","version":1,"nodes":[]})"}});
  EXPECT_TRUE(save.error.starts_with("invalid args `path` for command `save_project`")) << save.error;
  EXPECT_EQ(read_text(dir.file("p.kelvaris")), "old");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"account", "p.kelvaris"}));
}

TEST(CommandFrame, BodiesThatAreNotUtf8JsonGetTheFramesOwnText) {
  Fixture f;
  f.stub("read_image_path");
  const std::pair<std::string, std::string> cases[] = {
      {"{\"target\":\"a\xff.png\"}", "invalid args for command `read_image_path`: invalid UTF-8 at line 1 column 13"},
      {R"({"target":"a\ud83d.png"})",
       "invalid args `target` for command `read_image_path`: lone surrogate escape at line 1 column 13"},
      {std::string("{\"target\":\"a.png\"}\0garbage{[", 27),
       "invalid args for command `read_image_path`: trailing characters after the value at line 1 column 19"},
      {R"({"target":"a.png",})", "invalid args for command `read_image_path`: expected a key at line 1 column 19"},
      {R"({"target":"a.png")", "invalid args for command `read_image_path`: expected ',' or '}' at line 1 column 18"},
      {"[1]", "invalid args for command `read_image_path`: invalid type: sequence, expected a map"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(f.call("read_image_path", body).error, expected);
  EXPECT_TRUE(f.runs.empty());
  // Keys not in the table are only checked against the grammar.
  EXPECT_EQ(f.call("read_image_path", R"({"target":"a.png","note":"\ud83d"})").kind, Reply::Kind::Json);
  EXPECT_EQ(f.call("read_image_path", "null").error, "command read_image_path missing required key target");
}

TEST(CommandFrame, LongTextsAreTakenFromTheBodyUnchanged) {
  Fixture f;
  f.stub("library_edit");
  const json& seen = f.args["library_edit"];
  std::string contents;
  while (contents.size() < 100000) contents += "{\"title\": \"步骤 \\ \u0001\"},\n";
  json args = {{"action", "write"}, {"path", "a/b.json"}, {"destination", "c"}, {"contents", contents}};
  // Long texts before and after the short ones, and a key given twice.
  std::string body = R"({"contents":"first","action":"write",)" + std::string("\"contents\":") + json(contents).dump() +
                     R"(,"path":"a/b.json","destination":"c"})";
  EXPECT_EQ(f.call("library_edit", body).kind, Reply::Kind::Json);
  EXPECT_EQ(seen, args);
  std::string other = R"({"destination":)" + json(contents + "x").dump() + R"(,"action":"write","path":"a/b.json","contents":)" +
                      json(contents).dump() + "}";
  EXPECT_EQ(f.call("library_edit", other).kind, Reply::Kind::Json);
  EXPECT_EQ(seen["destination"], contents + "x");
  EXPECT_EQ(seen["contents"], contents);
}

TEST(CommandFrame, OversizedBodiesAreRefusedByName) {
  Fixture f;
  Reply r = Reply::fail("no answer");
  f.dispatcher.refuse_oversized("save_project", [&](Reply answer) { r = std::move(answer); });
  EXPECT_EQ(r.error, "invalid args for command `save_project`: a body larger than 1073741824 bytes, expected at most that");
  f.dispatcher.refuse_oversized("nope", [&](Reply answer) { r = std::move(answer); });
  EXPECT_EQ(r.error, "Command nope not found");
}

// A body the window could not read to its end never reaches a command's body.
TEST(CommandFrame, UnreadBodiesAreRefusedByName) {
  Fixture f;
  f.stub("save_project");
  Reply r = Reply::fail("no answer");
  f.dispatcher.refuse_unread("save_project", "Connection reset by peer", [&](Reply answer) { r = std::move(answer); });
  EXPECT_EQ(r.error, "could not read the body of command save_project: Connection reset by peer");
  EXPECT_EQ(f.runs["save_project"], 0);
  f.dispatcher.refuse_unread("nope", "Connection reset by peer", [&](Reply answer) { r = std::move(answer); });
  EXPECT_EQ(r.error, "Command nope not found");
}

// Arrays and objects nested MAX_DEPTH levels deep are refused, counted from
// the body itself whether it is an object or an array.
TEST(CommandFrame, NestingIsCountedFromTheBodyItself) {
  const int limit = json_text::MAX_DEPTH;
  auto objects = [](int levels) {
    std::string body;
    for (int i = 0; i < levels; i++) body += "{\"event\":";
    return body + "1" + std::string(levels, '}');
  };
  // The body's object, then arrays under a key the command reads or one it ignores.
  auto arrays_under = [](const char* key, int levels) {
    return std::string("{\"") + key + "\":" + nested(levels - 1) + ",\"event\":1}";
  };
  const std::string too_deep = "arrays and objects nested too deep";
  const std::string sequence = "invalid type: sequence, expected a map";
  struct Case {
    std::string body;
    std::string error;  // a part of it; empty when the call is accepted
  };
  const Case cases[] = {
      {objects(limit - 1), ""},
      {objects(limit), too_deep},
      {nested(limit - 1), sequence},
      {nested(limit), too_deep},
      {arrays_under("event", limit - 1), ""},
      {arrays_under("event", limit), too_deep},
      {arrays_under("other", limit - 1), ""},
      {arrays_under("other", limit), too_deep},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.stub("telemetry_put");
    Reply r = f.call("telemetry_put", c.body);
    if (c.error.empty()) {
      EXPECT_EQ(r.kind, Reply::Kind::Json) << c.body.substr(0, 20) << ": " << r.error;
    } else {
      EXPECT_TRUE(r.error.starts_with("invalid args for command `telemetry_put`: " + c.error)) << r.error;
    }
  }
}
