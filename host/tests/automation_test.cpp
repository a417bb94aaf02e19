/*
 * Exercises the exchange of requests and replies through files in a directory, using a fresh
 * temporary directory for each test. A request file is claimed by next(), which moves it on to a
 * processing name and hands out its id and plan; finish() then writes the response file and
 * releases the claim. The tests cover which directories and files are accepted, the order of
 * claims, and what happens to plans that are malformed or too large.
 */
#include "automation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

using json = nlohmann::json;

namespace {

// The three ids sort in byte order, '0' before 'A' before 'a'. The last two differ only in the
// case of their letters, so they also show that case is kept.
const std::string ID_0 = "0a9c3b4e-1111-4222-8333-444455556666";
const std::string ID_A = "ABCDEF01-1111-4222-8333-444455556666";
const std::string ID_a = "abcdef01-1111-4222-8333-444455556666";

AutomationDirectory open_dir(const TempDir& dir) {
  return AutomationDirectory::from_args({"kelvaris", "--automation", dir.path()});
}

// The answer of automation_next as the front end reads it.
json next(const AutomationDirectory& automation) {
  // An error and an empty directory both come back as JSON null, but an error also fails the
  // running test here.
  auto request = automation.next();
  EXPECT_TRUE(request.ok()) << request.error();
  if (!request.ok() || !request.value()) return nullptr;
  return json::parse(request.value()->json_text());
}

}  // namespace

TEST(AutomationArgs, OnlyAPrivateDirectoryAfterTheFirstOption) {
  TempDir dir;
  write_text(dir.file("file"), "x");
  std::filesystem::create_directory(dir.file("shared"));
  // The mode is set by chmod because the one given at creation is narrowed by the umask.
  chmod(dir.file("shared").c_str(), 0777);
  std::filesystem::create_directory(dir.file("group"));
  chmod(dir.file("group").c_str(), 0770);
  std::filesystem::create_directory(dir.file("foreign"));
  // Only root can be relied on to give the directory away, so a failed chown is accepted for other
  // users, and the foreign directory is checked below only when running as root.
  ASSERT_EQ(chown(dir.file("foreign").c_str(), 65534, 65534) == 0 || geteuid() != 0, true);

  struct Case {
    std::vector<std::string> args;
    bool enabled;
  };
  const Case cases[] = {
      {{"k", "--automation", dir.path()}, true},
      {{"k", "--automation"}, false},
      {{"k", "--automation=" + dir.path()}, false},
      {{"k", "--automation", dir.file("file")}, false},
      {{"k", "--automation", dir.file("missing")}, false},
      {{"k", "--automation", dir.file("missing"), "--automation", dir.path()}, false},
      {{"k", "--automation", dir.file("shared")}, false},
      {{"k", "--automation", dir.file("group")}, false},
      {{"k"}, false},
  };
  // The first --automation decides: with a missing directory there, a valid one after a second
  // --automation does not enable anything.
  for (const Case& c : cases) EXPECT_EQ(AutomationDirectory::from_args(c.args).enabled(), c.enabled) << c.args.back();
  if (geteuid() == 0) EXPECT_FALSE(AutomationDirectory::from_args({"k", "--automation", dir.file("foreign")}).enabled());
  // The path is canonical.
  auto dotted = AutomationDirectory::from_args({"k", "--automation", dir.path() + "/./"});
  EXPECT_EQ(dotted.path(), std::filesystem::canonical(dir.path()).string());
}

TEST(AutomationReady, WritesCompactMarkerAndCloseRemovesIt) {
  TempDir dir;
  auto automation = open_dir(dir);
  auto ready = automation.ready();
  ASSERT_TRUE(ready.ok());
  EXPECT_TRUE(ready.value());
  EXPECT_EQ(read_text(dir.file("ready.json")), "{\"pid\":" + std::to_string(getpid()) + ",\"version\":1}");
  automation.close();
  EXPECT_TRUE(dir.names().empty());

  // Without a directory, ready() still succeeds but holds false, next() has nothing to give, and
  // finish() returns an error.
  AutomationDirectory off;
  EXPECT_FALSE(off.ready().value());
  EXPECT_TRUE(next(off).is_null());
  EXPECT_EQ(off.finish(ID_0, nullptr).value_or(""), "自动化会话未启动。");
}

TEST(AutomationNext, ClaimsInIdOrderOnePerCall) {
  TempDir dir;
  auto automation = open_dir(dir);
  // The files are written in the reverse of the order expected, so the order of creation cannot
  // pass for the order of ids.
  write_text(dir.file(ID_a + ".request.json"), R"({"version":1,"actions":[]})");
  // Both leading byte order marks must be gone from the plan, or the JSON text built around it
  // would not parse in next().
  write_text(dir.file(ID_A + ".request.json"), "\xEF\xBB\xBF\xEF\xBB\xBF{\"n\":2}");
  // Text that is not JSON does not block the queue: the request is still claimed, with a null
  // plan.
  write_text(dir.file(ID_0 + ".request.json"), "not json");

  json first = next(automation);
  EXPECT_EQ(first, (json{{"id", ID_0}, {"plan", nullptr}}));
  EXPECT_TRUE(std::filesystem::exists(dir.file(ID_0 + ".processing.json")));
  EXPECT_EQ(next(automation), (json{{"id", ID_A}, {"plan", {{"n", 2}}}}));
  EXPECT_EQ(next(automation)["id"], ID_a);
  // Claimed requests are not handed out again, even though none of them has been answered.
  EXPECT_TRUE(next(automation).is_null());
}

TEST(AutomationNext, IgnoresWhatIsNotARequest) {
  TempDir dir;
  auto automation = open_dir(dir);
  const std::string id = ID_0;
  write_text(dir.file("short.request.json"), "{}");
  // One character too many: 37 where an id has 36.
  write_text(dir.file(id + "0.request.json"), "{}");
  std::string underscore = id;
  // The length stays 36, so only the character itself can rule this name out.
  underscore[3] = '_';
  write_text(dir.file(underscore + ".request.json"), "{}");
  std::filesystem::create_directory(dir.file(ID_A + ".request.json"));
  write_text(dir.file("target"), "{}");
  // The link's name and its target's content would both do for a request; being a link is what
  // excludes it.
  std::filesystem::create_symlink(dir.file("target"), dir.file(ID_a + ".request.json"));
  EXPECT_TRUE(next(automation).is_null());
}

TEST(AutomationNext, InvalidUtf8RequestGetsANullPlan) {
  TempDir dir;
  auto automation = open_dir(dir);
  write_text(dir.file(ID_0 + ".request.json"), "{\"op\":\"\xff\"}");
  EXPECT_EQ(next(automation), (json{{"id", ID_0}, {"plan", nullptr}}));
  // A request whose plan could not be used is still claimed and can be answered; finish() returns
  // no error.
  EXPECT_FALSE(automation.finish(ID_0, {{"ok", false}}));
}

TEST(AutomationFinish, WritesReplyThenReleasesClaim) {
  TempDir dir;
  auto automation = open_dir(dir);
  write_text(dir.file(ID_A + ".request.json"), "{}");
  ASSERT_EQ(next(automation)["id"], ID_A);
  json reply = {{"version", 1}, {"ok", true}, {"results", json::array()}, {"changed", false}};
  ASSERT_FALSE(automation.finish(ID_A, reply));
  // The JSON object keeps its keys sorted, so "version" comes last here although the reply was
  // built with it first.
  EXPECT_EQ(read_text(dir.file(ID_A + ".response.json")), R"({"changed":false,"ok":true,"results":[],"version":1})");
  EXPECT_EQ(dir.names(), std::vector<std::string>{ID_A + ".response.json"});
  // Once answered, the claim is gone, so a second answer gets the same error as an id that was
  // never requested.
  EXPECT_EQ(automation.finish(ID_A, reply).value_or(""), "自动化请求不存在。");
  EXPECT_EQ(automation.finish("not-an-id", reply).value_or(""), "自动化请求标识无效。");
  EXPECT_EQ(automation.finish(ID_0, reply).value_or(""), "自动化请求不存在。");
}

TEST(AutomationFinish, FailedReplyWriteKeepsTheClaim) {
  TempDir dir;
  auto automation = open_dir(dir);
  write_text(dir.file(ID_0 + ".request.json"), "{}");
  automation.next();
  // A directory in the reply's place makes the write fail even for root, whom permission bits
  // would not stop.
  std::filesystem::create_directory(dir.file(ID_0 + ".response.json"));
  write_text(dir.file(ID_0 + ".response.json/x"), "");
  auto e = automation.finish(ID_0, nullptr);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->starts_with("无法保存项目：")) << *e;
  // The claim may go only after the reply is written; otherwise a failed write would leave neither
  // a request nor an answer.
  EXPECT_TRUE(std::filesystem::exists(dir.file(ID_0 + ".processing.json")));
}

// The plan reaches the front end as the driver wrote it: white space, escaped
// lone surrogates and numbers beyond 64 bits included.
TEST(AutomationNext, PlanTextPassesThroughUnchanged) {
  TempDir dir;
  auto automation = open_dir(dir);
  const std::string plan = "{ \"version\": 1,\n  \"actions\": [{\"op\": \"x\", \"title\": \"\\ud83d\", \"n\": 123456789012345678901234567890}] }";
  write_text(dir.file(ID_0 + ".request.json"), "\xEF\xBB\xBF" + plan);
  auto request = automation.next();
  ASSERT_TRUE(request.ok() && request.value());
  // The raw text is compared because parsing would lose the white space and the digits of the
  // 30-digit number, and would reject the lone surrogate.
  EXPECT_EQ(request.value()->json_text(), "{\"id\":\"" + ID_0 + "\",\"plan\":" + plan + "}");
  // The zero byte is added as a string of length one, since a literal would end there. Reading
  // must go past it: stopping there would leave the valid plan {"a":1} instead of null.
  write_text(dir.file(ID_A + ".request.json"), "{\"a\":1}\n" + std::string(1, '\0') + "garbage");
  EXPECT_EQ(next(automation), (json{{"id", ID_A}, {"plan", nullptr}}));
}

// A request over the limit is claimed but not read: the front end gets it as
// refused, answers it, and the next request follows.
TEST(AutomationNext, OversizedRequestIsRefusedUnreadAndAnswered) {
  TempDir dir;
  auto automation = open_dir(dir);
  std::string request = dir.file(ID_0 + ".request.json");
  write_text(request, "{}");
  ASSERT_EQ(truncate(request.c_str(), static_cast<off_t>(AutomationDirectory::MAX_REQUEST_BYTES) + 1), 0);  // sparse
  write_text(dir.file(ID_A + ".request.json"), "{}");

  json refused = next(automation);
  EXPECT_EQ(refused, (json{{"id", ID_0}, {"plan", nullptr}, {"refused", "自动化请求超过 64 MiB，未读取。"}}));
  json reply = {{"ok", false}, {"version", 1}, {"code", "APP_ERROR"}, {"message", refused["refused"]}};
  ASSERT_FALSE(automation.finish(ID_0, reply));
  EXPECT_EQ(json::parse(read_text(dir.file(ID_0 + ".response.json"))), reply);
  EXPECT_EQ(next(automation), (json{{"id", ID_A}, {"plan", json::object()}}));
  // The second request was claimed but not answered, so its processing file remains.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{ID_0 + ".response.json", ID_A + ".processing.json"}));

  // At the limit it is read as usual.
  std::string at_limit = dir.file(ID_a + ".request.json");
  write_text(at_limit, "null");
  ASSERT_EQ(truncate(at_limit.c_str(), static_cast<off_t>(AutomationDirectory::MAX_REQUEST_BYTES)), 0);
  // The plan is null here as well, because zero bytes follow the text; the absence of "refused"
  // shows that the file was not turned away for its size.
  EXPECT_EQ(next(automation), (json{{"id", ID_a}, {"plan", nullptr}}));
}
