#include "system_library.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// Shared with the front end's tests, so both sides provably give the same answers.
nlohmann::json load_fixture() {
  std::ifstream file(KELVARIS_SOURCE_DIR "/tests/fixtures/name_keys.json");
  EXPECT_TRUE(file.is_open());
  return nlohmann::json::parse(file);
}

TEST(system_library, NameKeysMatchTheSharedFixture) {
  for (const auto& row : load_fixture().at("nameKeys")) {
    const std::string input = row.at("input");
    const std::string key = system_library::name_key(input);
    EXPECT_EQ(key, row.at("key").get<std::string>()) << "input: " << nlohmann::json(input).dump();
    EXPECT_EQ(system_library::is_system_name(key), row.at("reserved").get<bool>())
        << "input: " << nlohmann::json(input).dump();
  }
}

TEST(system_library, FoldersMatchTheSharedFixture) {
  for (const auto& row : load_fixture().at("folders")) {
    const std::string path = row.at("path");
    EXPECT_EQ(system_library::is_reserved_library_folder(path), row.at("reserved").get<bool>()) << path;
  }
}

TEST(system_library, IdsMatchTheSharedFixture) {
  for (const auto& row : load_fixture().at("ids")) {
    const std::string id = row.at("id");
    EXPECT_EQ(system_library::is_system_id(id), row.at("system").get<bool>()) << id;
  }
}

TEST(system_library, NameKeyIgnoresTheProcessLocale) {
  // Under a Turkish locale the locale-aware GLib lower-casing maps the dotted
  // capital I to a plain i; the key must not change with the locale.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) GTEST_SKIP() << "no Turkish locale installed";
  const std::string key = system_library::name_key("\xC4\xB0" "I");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(key, "i\xCC\x87i");
}

TEST(system_library, MalformedUtf8IsReplacedNotDropped) {
  EXPECT_EQ(system_library::name_key(" A\xFF" "B "), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(system_library::name_key("\xE6\x95"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
