// The match log: per-room journals of the last five rooms, their bounds, the active room and reading.
#include <gtest/gtest.h>

#include "client/core/compact_json.h"
#include "client/core/match_log.h"
#include "client/platform/fake/memory_storage.h"

namespace lumenfall::core {
namespace {

// Milliseconds since the Unix epoch. An entry that brings no time of its own is stamped with this
// value.
constexpr double kNow = 1'700'000'000'000.0;  // 2023-11-14T22:13:20.000Z

// Only room, kind and payload are set. Tests that need a match id, viewer, sequence number or time
// of their own fill those in afterwards, so the defaults are exercised as well.
MatchLogAppend entryFor(std::string room, std::string kind = "status", Json payload = Json::object()) {
  MatchLogAppend entry;
  entry.roomId = std::move(room);
  entry.kind = std::move(kind);
  entry.payload = std::move(payload);
  return entry;
}

// A missing key comes back as a null Json, which lets a test tell a removed log from a stored one.
// Text that isn't JSON would throw here.
Json storedLog(const platform::MemoryStorage& storage, std::string_view room) {
  const auto it = storage.entries.find(matchLogKey(room));
  return it == storage.entries.end() ? Json() : Json::parse(it->second);
}

// The lookup with at() throws when no history was ever written, so a missing history fails the
// test and cannot pass for an empty one.
Json storedHistory(const platform::MemoryStorage& storage) {
  return Json::parse(storage.entries.at(std::string(kMatchLogHistoryKey)));
}

TEST(MatchLogTest, AppendBuildsTheRoomLog) {
  platform::MemoryStorage storage;
  MatchLogAppend first = entryFor("room-1", "command", Json{{"commandId", "c1"}, {"sessionToken", "t"}});
  first.matchId = "match-1";
  first.viewerPlayerId = "p1";
  first.stateVersion = 7;
  // This entry has no time of its own, so kNow supplies both its "at" and the log's capturedAt.
  appendMatchLog(&storage, first, kNow);
  MatchLogAppend second = entryFor("room-1", "event", Json{{"note", "password=x"}});
  second.eventSeq = 3;
  // An explicit time wins over the kNow + 5 passed below. It also becomes updatedAt, while
  // capturedAt stays at the first entry's time.
  second.at = "2024-01-01T00:00:00.000Z";
  appendMatchLog(&storage, second, kNow + 5);

  // Comparing the serialised text also pins key order and the leaving out of unset fields: the
  // first entry has no eventSeq, the second no stateVersion. A secret key loses its whole value,
  // while "password=x" inside free text loses only the part after the equals sign.
  EXPECT_EQ(
      compactJson(storedLog(storage, "room-1")),
      R"({"roomId":"room-1","matchId":"match-1","protocol":"v2","viewerPlayerId":"p1",)"
      R"("capturedAt":"2023-11-14T22:13:20.000Z","updatedAt":"2024-01-01T00:00:00.000Z","entries":[)"
      R"({"at":"2023-11-14T22:13:20.000Z","kind":"command","stateVersion":7,)"
      R"("payload":{"commandId":"c1","sessionToken":"[redacted]"}},)"
      R"({"at":"2024-01-01T00:00:00.000Z","kind":"event","eventSeq":3,"payload":{"note":"password=[redacted]"}}]})");
  EXPECT_EQ(compactJson(storedHistory(storage)), R"({"schemaVersion":1,"roomIds":["room-1"]})");
}

TEST(MatchLogTest, KeepsTheLastFiveRooms) {
  platform::MemoryStorage storage;
  for (const char* room : {"r1", "r2", "r3", "r4", "r5"}) appendMatchLog(&storage, entryFor(room), kNow);
  appendMatchLog(&storage, entryFor("r1"), kNow);  // r1 is now the most recent
  appendMatchLog(&storage, entryFor("r6"), kNow);
  // After r1 is used again the order is r2, r3, r4, r5, r1. Adding r6 makes six rooms, so r2 falls
  // out at the front.
  EXPECT_EQ(storedHistory(storage)["roomIds"], Json::parse(R"(["r3","r4","r5","r1","r6"])"));
  // Leaving the history must also delete the room's own log, or old journals would pile up in
  // storage.
  EXPECT_TRUE(storedLog(storage, "r2").is_null());
  for (const char* room : {"r1", "r3", "r4", "r5", "r6"}) EXPECT_TRUE(storedLog(storage, room).is_object()) << room;
  // Moving r1 to the end of the history kept its first entry and added the second.
  EXPECT_EQ(storedLog(storage, "r1")["entries"].size(), 2u);
}

TEST(MatchLogTest, BoundsPayloadsEntriesAndSize) {
  platform::MemoryStorage storage;
  // {"blob":"…"} is 11 bytes around the text.
  appendMatchLog(&storage, entryFor("big", "projection", Json{{"blob", std::string(70000 - 11, 'x')}}), kNow);
  // An oversized payload is replaced as a whole by a marker with its original size, here 11 bytes
  // of JSON around 69989 letters.
  EXPECT_EQ(storedLog(storage, "big")["entries"][0]["payload"],
            Json::parse(R"({"truncated":true,"originalBytes":70000})"));

  for (int i = 0; i < 20; ++i) {
    // Each payload is small enough to be stored as it is, but twenty of them come to about 1.2
    // million bytes, so the bound on the whole log has to act.
    appendMatchLog(&storage, entryFor("big", "projection", Json{{"i", i}, {"blob", std::string(60000, 'y')}}), kNow);
  }
  const std::string text = storage.entries.at(matchLogKey("big"));
  EXPECT_LE(text.size(), kMatchLogMaxBytes);
  const Json log = Json::parse(text);
  EXPECT_LT(log["entries"].size(), 20u);
  // Size trimming takes the oldest entries first. The newest one must survive with its payload
  // intact, which reading "i" proves.
  EXPECT_EQ(log["entries"].back()["payload"]["i"], 19);

  platform::MemoryStorage many;
  Json full = {{"roomId", "many"}, {"protocol", "v2"}, {"entries", Json::array()}};
  for (int i = 0; i < 5000; ++i)
    full["entries"].push_back({{"at", "2024-01-01"}, {"kind", "event"}, {"payload", {{"i", i}}}});
  // The full log is put straight into storage, which avoids 5000 separate appends. Its room id,
  // protocol and entries array must have the accepted shape, or the next append would start a
  // fresh log.
  many.entries[matchLogKey("many")] = compactJson(full);
  for (int i = 5000; i < 5003; ++i) appendMatchLog(&many, entryFor("many", "event", Json{{"i", i}}), kNow);
  const Json manyLog = storedLog(many, "many");
  ASSERT_EQ(manyLog["entries"].size(), kMatchLogMaxEntries);
  // Three appends onto entries 0 to 4999 push out 0, 1 and 2, so the log now starts at 3.
  EXPECT_EQ(manyLog["entries"][0]["payload"]["i"], 3);
}

TEST(MatchLogTest, AJournalWritesWhenFlushedAndReadersSeeEveryEntryBefore) {
  platform::MemoryStorage storage;
  {
    MatchLogJournal journal(&storage);
    for (int i = 0; i < 300; ++i) journal.append(entryFor("r", "event", Json{{"i", i}}), kNow);
    // Appending to a journal only holds entries in memory; storage is untouched until something
    // makes it write.
    EXPECT_EQ(storage.writeCount, 0);
    // A reader (the issue report) gets what is held, which is written out for it.
    const auto read = readMatchLog(&storage, "r");
    ASSERT_TRUE(read);
    // The reader is given the storage and not the journal, yet it sees all 300 entries, so reading
    // has to make the journal write first.
    EXPECT_EQ((*read)["entries"].size(), 300u);
    EXPECT_EQ(storedHistory(storage)["roomIds"], Json::parse(R"(["r"])"));
    // The count is taken after the read has written, so the flush below is measured on its own.
    const int writes = storage.writeCount;
    journal.flush();
    EXPECT_EQ(storage.writeCount, writes) << "nothing new, nothing written";

    // Another room's entry writes out the first room's log before it is taken up.
    journal.append(entryFor("r", "event", Json{{"i", 300}}), kNow);
    // A journal holds one room at a time. Room r is written with its 301 entries, while s stays in
    // memory until the scope ends.
    journal.append(entryFor("s"), kNow);
    EXPECT_EQ(storedLog(storage, "r")["entries"].size(), 301u);
    EXPECT_TRUE(storedLog(storage, "s").is_null());
  }
  EXPECT_EQ(storedLog(storage, "s")["entries"].size(), 1u) << "a journal going away writes what it holds";
  EXPECT_EQ(storedHistory(storage)["roomIds"], Json::parse(R"(["r","s"])"));

  // A later journal (the session after a reload) goes on from the stored log.
  MatchLogJournal later(&storage);
  for (int i = 0; i < 3; ++i) {
    MatchLogAppend entry = entryFor("r", "event", Json{{"i", 301 + i}});
    entry.matchId = "m";
    // The stored log had no match id. These entries bring one, and the log takes it while keeping
    // the 301 entries before them.
    later.append(entry, kNow + i);
  }
  later.flush();
  const Json log = storedLog(storage, "r");
  EXPECT_EQ(log["entries"].size(), 304u);
  EXPECT_EQ(log["entries"].back()["payload"]["i"], 303);
  EXPECT_EQ(log["matchId"], "m");
  EXPECT_EQ(log["capturedAt"], "2023-11-14T22:13:20.000Z");
}

TEST(MatchLogTest, RoomIdsAreUriComponentEncodedInKeys) {
  platform::MemoryStorage storage;
  appendMatchLog(&storage, entryFor("a/b c"), kNow);
  // The slash becomes %2F and the space %20 in the key only; the log itself keeps the room id as
  // given.
  EXPECT_EQ(matchLogKey("a/b c"), "lumenfall.desktop-client.match-log.v1.a%2Fb%20c");
  EXPECT_TRUE(storage.entries.contains("lumenfall.desktop-client.match-log.v1.a%2Fb%20c"));
  EXPECT_EQ(readMatchLog(&storage, "a/b c").value()["roomId"], "a/b c");
}

TEST(MatchLogTest, ALogOfAnotherShapeIsReplacedByAFreshOne) {
  // The four stored texts each break one condition for going on with a log: the protocol, the room
  // id, entries being an array, and being JSON at all.
  for (const char* stored : {R"({"roomId":"r","matchId":"old","protocol":"v1","entries":[{"kind":"x"}]})",
                             R"({"roomId":"other","protocol":"v2","entries":[]})",
                             R"({"roomId":"r","protocol":"v2","entries":{}})", "not json"}) {
    platform::MemoryStorage storage;
    storage.entries[matchLogKey("r")] = stored;
    appendMatchLog(&storage, entryFor("r"), kNow);
    const Json log = storedLog(storage, "r");
    EXPECT_EQ(log["entries"].size(), 1u) << stored;
    // Nothing of the rejected log may leak into the new one, so the old match id is gone.
    EXPECT_TRUE(log["matchId"].is_null()) << stored;
    EXPECT_EQ(log["capturedAt"], "2023-11-14T22:13:20.000Z");
  }
}

TEST(MatchLogTest, ActiveRoom) {
  platform::MemoryStorage storage;
  EXPECT_EQ(activeMatchRoom(&storage), std::nullopt);
  setActiveMatchRoom(&storage, "room-9");
  EXPECT_EQ(activeMatchRoom(&storage), "room-9");
  EXPECT_EQ(storage.entries.at(std::string(kMatchLogSettingsKey)), R"({"schemaVersion":1,"activeRoomId":"room-9"})");
  clearActiveMatchRoom(&storage);
  EXPECT_EQ(activeMatchRoom(&storage), std::nullopt);
  // An active room id that isn't a string counts as no active room.
  storage.entries[std::string(kMatchLogSettingsKey)] = R"({"schemaVersion":1,"activeRoomId":5})";
  EXPECT_EQ(activeMatchRoom(&storage), std::nullopt);
}

TEST(MatchLogTest, ReadingSanitisesEveryPayloadAgain) {
  platform::MemoryStorage storage;
  // Writing to storage directly skips the redaction done on append, so only the reader can hide
  // these secrets. The bare 7 in the entries isn't a record and is dropped, and updatedAt is not
  // handed on.
  storage.entries[matchLogKey("r")] =
      R"({"roomId":"r","matchId":"m","protocol":"v2","viewerPlayerId":null,"capturedAt":"2024-01-01T00:00:00Z",)"
      R"("updatedAt":"2024-01-01T00:00:00Z","entries":[{"at":"2024-01-01T00:00:00Z","kind":"receipt",)"
      R"("payload":{"apiKey":"k","text":"cookie=c"}},7]})";
  const auto log = readMatchLog(&storage, "r");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(compactJson(*log),
            R"({"roomId":"r","matchId":"m","protocol":"v2","viewerPlayerId":null,"capturedAt":"2024-01-01T00:00:00Z",)"
            R"("entries":[{"at":"2024-01-01T00:00:00Z","kind":"receipt","payload":{"apiKey":"[redacted]",)"
            R"("text":"cookie=[redacted]"}}]})");
  EXPECT_EQ(readMatchLog(&storage, "missing"), std::nullopt);
}

TEST(MatchLogTest, DoesNothingWithoutStorageOrWhenItFails) {
  appendMatchLog(nullptr, entryFor("r"), kNow);
  setActiveMatchRoom(nullptr, "r");
  EXPECT_EQ(activeMatchRoom(nullptr), std::nullopt);
  EXPECT_EQ(readMatchLog(nullptr, "r"), std::nullopt);

  platform::MemoryStorage storage;
  // An empty room id writes neither a log nor a history.
  appendMatchLog(&storage, entryFor(""), kNow);
  EXPECT_TRUE(storage.entries.empty());
  // Reads and writes now both fail, and none of the calls below may let that reach the caller.
  storage.failWrites = true;
  storage.failReads = true;
  appendMatchLog(&storage, entryFor("r"), kNow);
  setActiveMatchRoom(&storage, "r");
  // The entries are inspected directly because a read through the storage would fail here whatever
  // it holds.
  EXPECT_TRUE(storage.entries.empty());
  EXPECT_EQ(readMatchLog(&storage, "r"), std::nullopt);
}

}  // namespace
}  // namespace lumenfall::core
