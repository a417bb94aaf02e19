#include "telemetry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "command_support.h"
#include "library_support.h"
#include "test_support.h"

using json = nlohmann::json;

namespace {

const std::string ID_1 = "0a9c3b4e-1111-4222-8333-444455556666";
const std::string ID_2 = "7f000000-2222-4333-9444-555566667777";
const std::string HYPHENS(36, '-');

json event(const std::string& id, json extra = json::object()) {
  json e = {{"source", "desktop"}, {"event_id", id}};
  e.update(extra);
  return e;
}

std::vector<std::string> ids_of(const json& events) {
  std::vector<std::string> ids;
  for (const json& e : events) ids.push_back(e["event_id"]);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string queue_in(const LibraryHome& home) {
  return home.path("home/.local/share/com.kelvaris.editor/telemetry/desktop/events");
}

}  // namespace

TEST(TelemetryIds, HexDigitsAndHyphensAnywhere) {
  const std::pair<std::string, bool> cases[] = {
      {ID_1, true},
      {HYPHENS, true},
      {std::string(36, 'a'), true},
      {"0A9C3B4E-1111-4222-8333-444455556666", false},
      {ID_1.substr(1), false},
      {ID_1 + "0", false},
      {"0a9c3b4e-1111-4222-8333-44445555666g", false},
      {"../../../../../../../../etc/passwd000", false},
      {"", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(telemetry::valid_id(id), valid) << id;
}

TEST(TelemetryPut, RefusesInvalidEventsWithoutCreatingAnything) {
  TempDir dir;
  const std::string folder = dir.file("a/b/events");
  const json cases[] = {
      {{"source", "web"}, {"event_id", ID_1}},
      event("0A9C3B4E-1111-4222-8333-444455556666"),
      event(ID_1.substr(1)),
      {{"source", "desktop"}},
      {{"source", "desktop"}, {"event_id", 7}},
      json::array({event(ID_1)}),
      "text",
      nullptr,
  };
  for (const json& c : cases) EXPECT_EQ(telemetry::put_event(folder, c).value_or(""), "Invalid desktop telemetry event") << c;
  EXPECT_TRUE(dir.names().empty());
}

TEST(TelemetryPut, WritesCompactSortedOwnerOnlyFilesInOwnerOnlyFolders) {
  TempDir dir;
  const std::string folder = dir.file("data/telemetry/desktop/events");
  json e = event(ID_1, {{"name", "x"}, {"extra", {2, 1}}, {"attributes", {{"z", 1}, {"a", "é"}}}});
  ASSERT_FALSE(telemetry::put_event(folder, e));
  const std::string file = folder + "/" + ID_1 + ".json";
  EXPECT_EQ(read_text(file),
            R"({"attributes":{"a":"é","z":1},"event_id":")" + ID_1 + R"(","extra":[2,1],"name":"x","source":"desktop"})");
  EXPECT_EQ(mode_of(file), 0600u);
  for (const char* sub : {"data", "data/telemetry", "data/telemetry/desktop", "data/telemetry/desktop/events"})
    EXPECT_EQ(mode_of(dir.file(sub)), 0700u) << sub;

  // The same id again replaces the event; a hyphen-only id names a file too.
  ASSERT_FALSE(telemetry::put_event(folder, event(ID_1, {{"name", "second"}})));
  ASSERT_FALSE(telemetry::put_event(folder, event(HYPHENS)));
  auto listed = telemetry::list_events(folder);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 2u);
  for (const json& l : listed.value())
    if (l["event_id"] == ID_1) EXPECT_EQ(l, event(ID_1, {{"name", "second"}}));
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + HYPHENS + ".json"));
}

TEST(TelemetryPut, AnExistingFolderKeepsItsMode) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("events"));
  chmod(dir.file("events").c_str(), 0755);
  ASSERT_FALSE(telemetry::put_event(dir.file("events"), event(ID_1)));
  EXPECT_EQ(mode_of(dir.file("events")), 0755u);
}

TEST(TelemetryPut, FailuresLeaveNoTemporaryFile) {
  TempDir dir;
  // A folder under the event's file name: the rename fails.
  std::filesystem::create_directories(dir.file(ID_1 + ".json"));
  EXPECT_EQ(telemetry::put_event(dir.path(), event(ID_1)).value_or(""), "Is a directory (os error 21)");
  EXPECT_EQ(dir.names(), std::vector<std::string>{ID_1 + ".json"});

  // A file where a folder of the queue path must be.
  write_text(dir.file("desktop"), "x");
  EXPECT_EQ(telemetry::put_event(dir.file("desktop/events"), event(ID_2)).value_or(""), "Not a directory (os error 20)");

  // Too large to ever be uploaded: refused before anything is written.
  json big = event(ID_2, {{"pad", std::string(telemetry::EVENT_FILE_LIMIT, 'x')}});
  EXPECT_EQ(telemetry::put_event(dir.file("big"), big).value_or(""), "Desktop telemetry event is too large");
  EXPECT_FALSE(std::filesystem::exists(dir.file("big")));
}

TEST(TelemetryList, MissingOrEmptyFolderIsEmpty) {
  TempDir dir;
  auto missing = telemetry::list_events(dir.file("none"));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing.value(), json::array());
  auto empty = telemetry::list_events(dir.path());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), json::array());
  write_text(dir.file("file"), "x");
  EXPECT_EQ(telemetry::list_events(dir.file("file")).error(), "Not a directory (os error 20)");
}

TEST(TelemetryList, SkipsEverythingThatIsNotAWellFormedEventFile) {
  TempDir dir;
  auto put_raw = [&](const std::string& name, const std::string& text) { write_text(dir.file(name), text); };
  const std::string good = event(ID_1).dump();
  put_raw(ID_1 + ".json", good + "\n");  // white space after the value is fine
  put_raw(ID_2 + ".json", event(ID_2).dump());

  const std::string ids[] = {"10000000-0000-4000-8000-000000000001", "10000000-0000-4000-8000-000000000002",
                             "10000000-0000-4000-8000-000000000003", "10000000-0000-4000-8000-000000000004",
                             "10000000-0000-4000-8000-000000000005", "10000000-0000-4000-8000-000000000006",
                             "10000000-0000-4000-8000-000000000007", "10000000-0000-4000-8000-000000000008"};
  put_raw("0A9C3B4E-1111-4222-8333-444455556666.json", event("0A9C3B4E-1111-4222-8333-444455556666").dump());
  put_raw(".json", good);
  put_raw(ID_1 + ".json.tmp", good);
  put_raw(".tmpAbC123", good);
  std::filesystem::create_directory(dir.file(ids[0] + ".json"));
  std::filesystem::create_symlink(dir.file(ID_2 + ".json"), dir.file(ids[1] + ".json"));
  put_raw(ids[2] + ".json", json({{"source", "web"}, {"event_id", ids[2]}}).dump());
  put_raw(ids[3] + ".json", event(ID_2).dump());  // id differs from the name
  put_raw(ids[4] + ".json", event(ids[4]).dump() + event(ids[4]).dump());
  put_raw(ids[5] + ".json", "\xEF\xBB\xBF" + event(ids[5]).dump());
  put_raw(ids[6] + ".json", event(ids[6], {{"pad", std::string(telemetry::EVENT_FILE_LIMIT, 'x')}}).dump());
  ASSERT_EQ(mkfifo(dir.file(ids[7] + ".json").c_str(), 0600), 0);  // must not block the listing

  auto listed = telemetry::list_events(dir.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(ids_of(listed.value()), (std::vector<std::string>{ID_1, ID_2}));
}

TEST(TelemetryRemove, SkipsInvalidIdsAndMissingFilesAndStopsAtTheFirstFailure) {
  TempDir dir;
  EXPECT_FALSE(telemetry::remove_events(dir.file("none"), json::array({"nonsense", ID_1})));
  EXPECT_FALSE(telemetry::remove_events(dir.file("none"), json::array()));

  ASSERT_FALSE(telemetry::put_event(dir.path(), event(ID_1)));
  ASSERT_FALSE(telemetry::put_event(dir.path(), event(ID_2)));
  EXPECT_FALSE(telemetry::remove_events(dir.path(), json::array({ID_1, "../" + ID_2.substr(3)})));
  EXPECT_EQ(dir.names(), std::vector<std::string>{ID_2 + ".json"});

  const std::string blocked = "20000000-0000-4000-8000-000000000000";
  std::filesystem::create_directory(dir.file(blocked + ".json"));
  EXPECT_EQ(telemetry::remove_events(dir.path(), json::array({blocked, ID_2})).value_or(""),
            "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::exists(dir.file(ID_2 + ".json")));
}

TEST(TelemetryCommands, QueueInTheLocalDataDirectory) {
  LibraryHome home;
  CommandHarness harness;
  auto list = harness.call("telemetry_list", json::object());
  ASSERT_EQ(list.kind, dispatcher::Reply::Kind::Json) << list.error;
  EXPECT_EQ(list.value, json::array());

  auto put = harness.call("telemetry_put", {{"event", event(ID_1, {{"name", "app.active"}})}});
  ASSERT_EQ(put.kind, dispatcher::Reply::Kind::Json) << put.error;
  EXPECT_TRUE(put.value.is_null());
  EXPECT_TRUE(std::filesystem::exists(queue_in(home) + "/" + ID_1 + ".json"));
  EXPECT_EQ(mode_of(home.path("home/.local/share/com.kelvaris.editor")), 0700u);

  EXPECT_EQ(harness.call("telemetry_list", json::object()).value, json::array({event(ID_1, {{"name", "app.active"}})}));
  EXPECT_EQ(harness.call("telemetry_put", {{"event", {{"source", "web"}}}}).error, "Invalid desktop telemetry event");
  EXPECT_EQ(harness.call("telemetry_remove", {{"ids", {ID_1, 3}}}).error,
            "invalid args `ids` for command `telemetry_remove`: invalid type: integer `3`, expected a string");
  EXPECT_TRUE(std::filesystem::exists(queue_in(home) + "/" + ID_1 + ".json"));
  auto removed = harness.call("telemetry_remove", {{"ids", {ID_1}}});
  EXPECT_EQ(removed.kind, dispatcher::Reply::Kind::Json);
  EXPECT_EQ(harness.call("telemetry_list", json::object()).value, json::array());
}
