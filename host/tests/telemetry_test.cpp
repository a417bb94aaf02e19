/*
 * Tests the on-disk queue of desktop telemetry events, which holds one JSON file per event, named
 * after the event's id, in a folder below a local data directory. Most tests pass a temporary data
 * directory straight to the put, list and remove functions, and the last one goes through the
 * dispatcher's commands. Put and remove answer an optional error text, so an empty optional means
 * success, while list answers a result that holds either a JSON array or an error. States that put
 * would not leave behind, such as links, foreign owners or broken files, are planted by hand at
 * the path from queue_of before the call under test.
 */
#include "telemetry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdlib>

#include "command_support.h"
#include "library_support.h"
#include "test_support.h"

using json = nlohmann::json;

namespace {

// Both ids have the accepted length of 36. ID_1 sorts before ID_2, so expected lists name them in
// that order.
const std::string ID_1 = "0a9c3b4e-1111-4222-8333-444455556666";
const std::string ID_2 = "7f000000-2222-4333-9444-555566667777";
const std::string HYPHENS(36, '-');

// Builds the smallest event the queue accepts, then merges `extra` over it; a key in `extra` that
// is already there would replace it.
json event(const std::string& id, json extra = json::object()) {
  json e = {{"source", "desktop"}, {"event_id", id}};
  e.update(extra);
  return e;
}

// Sorted, because a directory listing comes in no fixed order. Each element must hold a string
// `event_id`.
std::vector<std::string> ids_of(const json& events) {
  std::vector<std::string> ids;
  for (const json& e : events) ids.push_back(e["event_id"]);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string queue_in(const LibraryHome& home) {
  return home.path("home/.local/share/com.kelvaris.editor/telemetry/desktop/events");
}

// The queue folder below a local data directory.
std::string queue_of(const std::string& data_dir) { return data_dir + "/telemetry/desktop/events"; }

// Outermost first and relative to the data directory, which is left out because it follows other
// rules than the queue's own folders.
const std::string LEVELS[] = {"telemetry", "telemetry/desktop", "telemetry/desktop/events"};

}  // namespace

TEST(TelemetryIds, HexDigitsAndHyphensAnywhere) {
  // The valid ids are 36 characters of lower-case hex digits and hyphens, wherever the hyphens
  // stand. Cutting one character from ID_1 gives 35 and adding one gives 37, so both fail on
  // length alone; the id ending in `g` has the right length and fails on that letter.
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

// Neither `a` nor `a/b` exists beforehand, so an empty temporary folder at the end shows that the
// event is checked before any folder is made.
TEST(TelemetryPut, RefusesInvalidEventsWithoutCreatingAnything) {
  TempDir dir;
  const std::string data = dir.file("a/b");
  // In turn: a wrong source, an upper-case id, a short id, no id, an id that is a number, and
  // three values that are not objects.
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
  // An unexpected success becomes the empty string here and so fails the comparison.
  for (const json& c : cases) EXPECT_EQ(telemetry::put_event(data, c).value_or(""), "Invalid desktop telemetry event") << c;
  EXPECT_TRUE(dir.names().empty());
}

TEST(TelemetryPut, WritesCompactSortedOwnerOnlyFilesInOwnerOnlyFolders) {
  TempDir dir;
  const std::string data = dir.file("data");
  const std::string folder = queue_of(data);
  // The keys are given out of order to show that objects are written sorted at both depths, while
  // the array [2,1] must keep its order.
  json e = event(ID_1, {{"name", "x"}, {"extra", {2, 1}}, {"attributes", {{"z", 1}, {"a", "é"}}}});
  ASSERT_FALSE(telemetry::put_event(data, e));
  const std::string file = folder + "/" + ID_1 + ".json";
  EXPECT_EQ(read_text(file),
            R"({"attributes":{"a":"é","z":1},"event_id":")" + ID_1 + R"(","extra":[2,1],"name":"x","source":"desktop"})");
  EXPECT_EQ(mode_of(file), 0600u);
  // The data directory is on this list because put had to create it here; one that already exists
  // keeps its mode, as the next test checks.
  for (const char* sub : {"data", "data/telemetry", "data/telemetry/desktop", "data/telemetry/desktop/events"})
    EXPECT_EQ(mode_of(dir.file(sub)), 0700u) << sub;

  // The same id again replaces the event; a hyphen-only id names a file too.
  ASSERT_FALSE(telemetry::put_event(data, event(ID_1, {{"name", "second"}})));
  ASSERT_FALSE(telemetry::put_event(data, event(HYPHENS)));
  auto listed = telemetry::list_events(data);
  ASSERT_TRUE(listed.ok());
  // Three puts but two ids: the second put of ID_1 must replace its file rather than add one.
  ASSERT_EQ(listed.value().size(), 2u);
  for (const json& l : listed.value())
    if (l["event_id"] == ID_1) EXPECT_EQ(l, event(ID_1, {{"name", "second"}}));
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + HYPHENS + ".json"));
}

// Existing queue folders that others may enter are closed before use; the
// local data directory above them is the user's and keeps its mode.
TEST(TelemetryQueue, FoldersOpenToOthersAreMadeOwnerOnly) {
  // 0711 and 0701 give others only the right to pass through, which must be closed too; 0700 is
  // already right and must stay.
  const mode_t modes[] = {0777, 0755, 0770, 0711, 0701, 0700};
  using Use = std::function<bool(const std::string&)>;
  // Each use answers true on success. Remove succeeds although ID_1 was never stored, since a
  // missing file is no error.
  const std::pair<const char*, Use> uses[] = {
      {"put", [](const std::string& d) { return !telemetry::put_event(d, event(ID_1)); }},
      {"list", [](const std::string& d) { return telemetry::list_events(d).ok(); }},
      {"remove", [](const std::string& d) { return !telemetry::remove_events(d, json::array({ID_1})); }},
  };
  for (const auto& [use, run] : uses)
    for (mode_t mode : modes) {
      TempDir dir;
      std::filesystem::create_directories(queue_of(dir.path()));
      // The modes are set by chmod after creation because the umask would take bits away from
      // those given at creation.
      for (const std::string& level : LEVELS) chmod(dir.file(level).c_str(), mode);
      // TempDir makes its folder 0700, so it is opened first; otherwise a wrongly tightened data
      // directory would go unnoticed.
      chmod(dir.path().c_str(), 0755);
      ASSERT_TRUE(run(dir.path())) << use;
      for (const std::string& level : LEVELS) EXPECT_EQ(mode_of(dir.file(level)), 0700u) << use << " " << level << " " << mode;
      EXPECT_EQ(mode_of(dir.path()), 0755u);
    }
}

// A link at any level of the queue, or a level that belongs to another
// account: every command fails, and nothing outside is written, listed or
// removed.
TEST(TelemetryQueue, LinksAndOtherAccountsFoldersAreRefused) {
  struct Case {
    std::string level;
    bool link;  // else chowned to another account
  };
  std::vector<Case> cases;
  for (const std::string& level : LEVELS) {
    cases.push_back({level, true});
    // Giving a folder to another account needs root, so an ordinary run has three cases and a root
    // run six.
    if (geteuid() == 0) cases.push_back({level, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level + (c.link ? " link" : " foreign"));
    TempDir dir, outside;
    std::filesystem::create_directories(queue_of(dir.path()));
    std::string planted;  // a stored event where the refused folder leads
    if (c.link) {
      // The outside folder holds the rest of the queue path below the link.
      std::string rest = queue_of(dir.path()).substr(dir.file(c.level).size());
      // For the level `telemetry` the rest is `/desktop/events`; for the deepest level it is
      // empty, and the outside folder itself stands in for the queue. Either way the path through
      // the link leads to a real folder, so only the link can be the reason for a refusal.
      std::filesystem::create_directories(outside.path() + rest);
      planted = outside.path() + rest + "/" + ID_2 + ".json";
      // The real folder must go first, since a symlink cannot be created over an existing path.
      std::filesystem::remove_all(dir.file(c.level));
      std::filesystem::create_symlink(outside.path(), dir.file(c.level));
    } else {
      ASSERT_EQ(chown(dir.file(c.level).c_str(), FOREIGN_UID, FOREIGN_UID), 0);
      chmod(dir.file(c.level).c_str(), 0777);
      planted = queue_of(dir.path()) + "/" + ID_2 + ".json";
    }
    // A well-formed event, so that a queue wrongly followed would list it or remove it.
    write_text(planted, event(ID_2).dump());
    const std::string refusal = c.link ? "The desktop telemetry queue does not follow links"
                                       : "The desktop telemetry queue belongs to another account";
    EXPECT_EQ(telemetry::put_event(dir.path(), event(ID_1)).value_or(""), refusal);
    auto listed = telemetry::list_events(dir.path());
    EXPECT_FALSE(listed.ok());
    if (!listed.ok()) EXPECT_EQ(listed.error(), refusal);
    EXPECT_EQ(telemetry::remove_events(dir.path(), json::array({ID_2})).value_or(""), refusal);
    EXPECT_EQ(read_text(planted), event(ID_2).dump());
    // One entry means the refused put left neither an event nor a temporary file beside the
    // planted one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(planted).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    // The refusal must come before any tightening of modes, so the foreign folder is still 0777.
    if (!c.link) EXPECT_EQ(mode_of(dir.file(c.level)), 0777u);
  }
}

// Temporary files that a crash left in the queue go when it is next listed,
// once they are stale; a write under way and anything else stays, the hidden
// files of other programs however old.
TEST(TelemetryQueue, ListingRemovesStaleTemporaryFiles) {
  TempDir dir;
  const std::string queue = queue_of(dir.path());
  ASSERT_FALSE(telemetry::put_event(dir.path(), event(ID_1)));
  const std::string OURS = ".kelvaris-tmp-";
  struct Entry {
    std::string name;
    bool file;
    int age_minutes;
    bool kept;
  };
  // The two names that go have exactly twelve letters or digits after the prefix and are at least
  // 11 minutes old. The others each miss one condition: age, a length of 11 or 13, a hyphen among
  // the twelve, being a regular file, or the prefix itself.
  const Entry entries[] = {
      {OURS + "AbC123dEf456", true, 60, false},
      {OURS + "000000000000", true, 11, false},
      {OURS + "XyZ789XyZ789", true, 1, true},   // a write under way
      {OURS + "AbC123dEf45", true, 60, true},   // not the editor's name
      {OURS + "AbC123dEf4567", true, 60, true},
      {OURS + "-bC123dEf456", true, 60, true},
      {OURS + "Dir123Dir123", false, 60, true},  // a folder
      {"kelvaris-tmp-AbC123dEf456", true, 60, true},
      {".tmpbackup", true, 60, true},
      {".tmpconfig", true, 60, true},
      {".tmp123456", true, 60, true},
      {".tmpabc123", true, 60, true},
      {".tmpAbC123", true, 60, true},
  };
  for (const Entry& e : entries) {
    if (e.file) write_text(queue + "/" + e.name, "{");
    else std::filesystem::create_directory(queue + "/" + e.name);
    // Ageing comes last, because writing the file sets its modification time to now.
    make_older(queue + "/" + e.name, e.age_minutes);
  }
  ASSERT_TRUE(telemetry::list_events(dir.path()).ok());
  for (const Entry& e : entries) EXPECT_EQ(std::filesystem::exists(queue + "/" + e.name), e.kept) << e.name;
  EXPECT_TRUE(std::filesystem::exists(queue + "/" + ID_1 + ".json"));
}

TEST(TelemetryPut, FailuresLeaveNoTemporaryFile) {
  TempDir dir;
  const std::string queue = queue_of(dir.path());
  // A folder under the event's file name: the rename fails.
  std::filesystem::create_directories(queue + "/" + ID_1 + ".json");
  // Linux refuses to rename a file over a folder with this error. The single entry counted next is
  // that folder, so the temporary file was cleaned up.
  EXPECT_EQ(telemetry::put_event(dir.path(), event(ID_1)).value_or(""), "Is a directory (os error 21)");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(queue), std::filesystem::directory_iterator()), 1);

  // A file where a folder of the queue path must be.
  TempDir other;
  write_text(other.file("telemetry"), "x");
  EXPECT_EQ(telemetry::put_event(other.path(), event(ID_2)).value_or(""), "Not a directory (os error 20)");
  EXPECT_EQ(other.names(), std::vector<std::string>{"telemetry"});

  // Too large to ever be uploaded: refused before anything is written.
  json big = event(ID_2, {{"pad", std::string(telemetry::EVENT_FILE_LIMIT, 'x')}});
  // The padding alone is as long as the limit, so the JSON around it takes the event over.
  EXPECT_EQ(telemetry::put_event(dir.file("big"), big).value_or(""), "Desktop telemetry event is too large");
  EXPECT_FALSE(std::filesystem::exists(dir.file("big")));
}

TEST(TelemetryList, MissingOrEmptyFolderIsEmpty) {
  TempDir dir;
  // First a data directory that does not exist, then one that exists without a queue below it.
  for (const std::string& missing : {dir.file("none"), dir.path()}) {
    auto listed = telemetry::list_events(missing);
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(listed.value(), json::array());
  }
  std::filesystem::create_directories(queue_of(dir.path()));
  auto empty = telemetry::list_events(dir.path());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), json::array());
  TempDir other;
  write_text(other.file("telemetry"), "x");
  // Only absence counts as empty; a file in the way of the path is reported as an error.
  EXPECT_EQ(telemetry::list_events(other.path()).error(), "Not a directory (os error 20)");
}

TEST(TelemetryList, SkipsEverythingThatIsNotAWellFormedEventFile) {
  TempDir data;
  const std::string queue = queue_of(data.path());
  std::filesystem::create_directories(queue);
  auto file = [&](const std::string& name) { return queue + "/" + name; };
  auto put_raw = [&](const std::string& name, const std::string& text) { write_text(file(name), text); };
  const std::string good = event(ID_1).dump();
  put_raw(ID_1 + ".json", good + "\n");  // white space after the value is fine
  put_raw(ID_2 + ".json", event(ID_2).dump());

  // All are valid ids, so a file named after one is skipped for its own defect and not for its
  // name.
  const std::string ids[] = {"10000000-0000-4000-8000-000000000001", "10000000-0000-4000-8000-000000000002",
                             "10000000-0000-4000-8000-000000000003", "10000000-0000-4000-8000-000000000004",
                             "10000000-0000-4000-8000-000000000005", "10000000-0000-4000-8000-000000000006",
                             "10000000-0000-4000-8000-000000000007", "10000000-0000-4000-8000-000000000008"};
  put_raw("0A9C3B4E-1111-4222-8333-444455556666.json", event("0A9C3B4E-1111-4222-8333-444455556666").dump());
  put_raw(".json", good);
  put_raw(ID_1 + ".json.tmp", good);
  put_raw(".kelvaris-tmp-AbC123dEf456", good);
  std::filesystem::create_directory(file(ids[0] + ".json"));
  // The link leads to a good event inside the same queue and is still skipped.
  std::filesystem::create_symlink(file(ID_2 + ".json"), file(ids[1] + ".json"));
  put_raw(ids[2] + ".json", json({{"source", "web"}, {"event_id", ids[2]}}).dump());
  put_raw(ids[3] + ".json", event(ID_2).dump());  // id differs from the name
  // Two values in a row: the text after the first one must make the file invalid.
  put_raw(ids[4] + ".json", event(ids[4]).dump() + event(ids[4]).dump());
  // A byte order mark, which nlohmann's parser would skip by itself, makes the file unacceptable
  // here.
  put_raw(ids[5] + ".json", "\xEF\xBB\xBF" + event(ids[5]).dump());
  put_raw(ids[6] + ".json", event(ids[6], {{"pad", std::string(telemetry::EVENT_FILE_LIMIT, 'x')}}).dump());
  // Opening a named pipe for reading normally waits for a writer, and none comes here.
  ASSERT_EQ(mkfifo(file(ids[7] + ".json").c_str(), 0600), 0);  // must not block the listing

  auto listed = telemetry::list_events(data.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(ids_of(listed.value()), (std::vector<std::string>{ID_1, ID_2}));
}

TEST(TelemetryRemove, SkipsInvalidIdsAndMissingFilesAndStopsAtTheFirstFailure) {
  TempDir dir;
  EXPECT_FALSE(telemetry::remove_events(dir.file("none"), json::array({"nonsense", ID_1})));
  EXPECT_FALSE(telemetry::remove_events(dir.file("none"), json::array()));

  const std::string queue = queue_of(dir.path());
  ASSERT_FALSE(telemetry::put_event(dir.path(), event(ID_1)));
  ASSERT_FALSE(telemetry::put_event(dir.path(), event(ID_2)));
  // The second id keeps the length of 36 but holds dots and a slash. It is skipped without an
  // error, and ID_2 stays.
  EXPECT_FALSE(telemetry::remove_events(dir.path(), json::array({ID_1, "../" + ID_2.substr(3)})));
  EXPECT_FALSE(std::filesystem::exists(queue + "/" + ID_1 + ".json"));
  EXPECT_TRUE(std::filesystem::exists(queue + "/" + ID_2 + ".json"));

  const std::string blocked = "20000000-0000-4000-8000-000000000000";
  std::filesystem::create_directory(queue + "/" + blocked + ".json");
  // The folder cannot be unlinked as a file. ID_2 comes after it in the list, so its file
  // surviving shows that removal stopped there.
  EXPECT_EQ(telemetry::remove_events(dir.path(), json::array({blocked, ID_2})).value_or(""),
            "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::exists(queue + "/" + ID_2 + ".json"));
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
  // The command checks the type of its whole list before removing anything, so ID_1 survives
  // although it comes before the bad element. A malformed string, by contrast, is merely skipped
  // by remove_events.
  EXPECT_EQ(harness.call("telemetry_remove", {{"ids", {ID_1, 3}}}).error,
            "invalid args `ids` for command `telemetry_remove`: invalid type: integer `3`, expected a string");
  EXPECT_TRUE(std::filesystem::exists(queue_in(home) + "/" + ID_1 + ".json"));
  auto removed = harness.call("telemetry_remove", {{"ids", {ID_1}}});
  EXPECT_EQ(removed.kind, dispatcher::Reply::Kind::Json);
  EXPECT_EQ(harness.call("telemetry_list", json::object()).value, json::array());
}
