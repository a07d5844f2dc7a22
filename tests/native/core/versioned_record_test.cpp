// What counts as a stored record at a known version, for every persisted choice at once.
#include <gtest/gtest.h>

#include "client/core/versioned_record.h"
#include "client/platform/fake/memory_storage.h"

namespace lumenfall::core {
namespace {

TEST(VersionedRecordTest, OnlyARecordAtAKnownVersionIsRead) {
  // A version counts by its numeric value, so 2.0 reads as 2, while 1.5 and 1e300 are refused
  // rather than cut down to an int. The string "1" is refused too, and an array gives no record
  // even when its element carries a good version.
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {R"({"schemaVersion":1,"a":1})", 1},
      {R"({"schemaVersion":2})", 2},
      {R"({"schemaVersion":2.0})", 2},
      {R"({"schemaVersion":3})", std::nullopt},
      {R"({"schemaVersion":"1"})", std::nullopt},
      {R"({"schemaVersion":1.5})", std::nullopt},
      {R"({"schemaVersion":1e300})", std::nullopt},
      {R"({"a":1})", std::nullopt},
      {R"([{"schemaVersion":1}])", std::nullopt},
      {"", std::nullopt},
      {"{not json", std::nullopt},
  };
  for (const auto& [text, version] : cases) {
    platform::MemoryStorage storage;
    storage.write("k", text);
    // The known versions are 1 and 2, which is why the well-formed record at version 3 gives
    // nothing.
    const auto read = readVersionedRecord(&storage, "k", {1, 2});
    EXPECT_EQ(read ? std::optional(read->version) : std::nullopt, version) << text;
  }
}

TEST(VersionedRecordTest, NoStorageNothingStoredOrAFailedReadIsNoRecord) {
  platform::MemoryStorage storage;
  EXPECT_FALSE(readVersionedRecord(nullptr, "k", {1}));
  EXPECT_FALSE(readVersionedRecord(&storage, "k", {1}));
  storage.write("k", R"({"schemaVersion":1,"kept":true})");
  const auto read = readVersionedRecord(&storage, "k", {1});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->record.at("kept"), true);
  // The record read a moment ago is still stored, so the failing read alone accounts for the empty
  // result.
  storage.failReads = true;
  EXPECT_FALSE(readVersionedRecord(&storage, "k", {1}));
}

}  // namespace
}  // namespace lumenfall::core
