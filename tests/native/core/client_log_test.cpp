// The client log: normalising, bounds, persisting with its one failure warning, loading, and capture.
#include <gtest/gtest.h>

#include "client/core/client_log.h"
#include "client/core/client_log_text.h"
#include "client/core/compact_json.h"
#include "client/core/diagnostic_redaction.h"
#include "client/platform/client_log_capture.h"
#include "client/platform/fake/fake_diagnostic_capture.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/logged_storage.h"

namespace lumenfall::core {
namespace {

constexpr double kStart = 1'700'000'000'000.0;  // 2023-11-14T22:13:20.000Z

// A log with a fixed clock and an in-memory storage. The clock's lambda holds this and the log is
// attached to the member storage by address, so a fixture must stay where it was built and not be
// copied.
struct LogFixture {
  LogFixture() {
    log.setClock([this] { return now; });
    log.attachStorage(&storage);
  }
  Json stored() const {
    const auto it = storage.entries.find(std::string(kClientLogKey));
    // An absent record gives a null Json, which fails is_array() in a test instead of throwing
    // here.
    return it == storage.entries.end() ? Json() : Json::parse(it->second);
  }

  // The clock reads this field on every call, so changing it moves the time of later entries.
  double now = kStart;
  platform::MemoryStorage storage;
  // Declared after the storage and the time, the log is destroyed before them and never outlives
  // what it points to.
  ClientLog log;
};

TEST(ClientLogTest, WritingNormalisesTheEntryAndPersistsTheList) {
  LogFixture f;
  const std::string longSource(70, 's');
  // Redaction lengthens this text from 2110 to 2117 characters, and the cut to 2000 leaves the
  // replaced secret at the front. The source of 70 characters is likewise cut to 64.
  const std::string longMessage = "token=abc " + std::string(2100, 'm');
  // The key alone decides about a value in the data: password is redacted although its value is a
  // number.
  const LogEntry entry = f.log.write(LogLevel::Warn, longSource, longMessage, Json{{"password", 1}, {"k", "v"}});
  EXPECT_EQ(entry.at, "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(entry.source, std::string(64, 's'));
  EXPECT_EQ(entry.message.size(), 2000u);
  EXPECT_TRUE(entry.message.starts_with("token=[redacted] mmm"));
  EXPECT_EQ(entry.data, Json::parse(R"({"password":"[redacted]","k":"v"})"));

  // A given time stays when it is a date; anything else is replaced by the time of writing.
  EXPECT_EQ(f.log.write(LogLevel::Info, "a", "b", std::nullopt, "2024-02-29T10:00:00+08:00").at,
            "2024-02-29T10:00:00+08:00");
  EXPECT_EQ(f.log.write(LogLevel::Info, "a", "b", std::nullopt, "yesterday").at, "2023-11-14T22:13:20.000Z");

  const Json stored = f.stored();
  ASSERT_TRUE(stored.is_array());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]["level"], "warn");
  EXPECT_EQ(stored[0]["data"]["password"], "[redacted]");
  // An entry written without data has no data key at all, rather than a null one.
  EXPECT_FALSE(stored[1].contains("data"));
  // Parsing the stored text and writing it again must give the same bytes, so the list is stored
  // in compact form.
  EXPECT_EQ(compactJson(stored), f.storage.entries.at(std::string(kClientLogKey)));
}

TEST(ClientLogTest, KeepsTheLast2000Entries) {
  LogFixture f;
  // One entry more than the limit: entry 0 is dropped from the front, in memory and in storage
  // alike.
  for (int i = 0; i < 2001; ++i) f.log.write(LogLevel::Info, "test", "entry " + std::to_string(i));
  ASSERT_EQ(f.log.entries().size(), 2000u);
  EXPECT_EQ(f.log.entries().front().message, "entry 1");
  EXPECT_EQ(f.log.entries().back().message, "entry 2000");
  EXPECT_EQ(f.stored().size(), 2000u);
}

TEST(ClientLogTest, LargeDataIsReplacedByItsSize) {
  LogFixture f;
  // {"blob":"…"} is 11 bytes around the text.
  const Json data = {{"blob", std::string(9000 - 11, 'x')}};
  // This guards the arithmetic of the test itself: 8989 letters and the 11 bytes around them make
  // 9000, which originalBytes must report below.
  ASSERT_EQ(compactJsonSize(data), 9000u);
  const LogEntry entry = f.log.write(LogLevel::Error, "test", "big", data);
  EXPECT_EQ(entry.data, Json::parse(R"({"diagnosticDataTruncated":true,"originalBytes":9000})"));
  // Exactly 8192 bytes are still kept whole, so the limit is inclusive.
  const Json fits = {{"blob", std::string(8192 - 11, 'x')}};
  EXPECT_EQ(f.log.write(LogLevel::Error, "test", "fits", fits).data, fits);
}

TEST(ClientLogTest, TheListStaysWithin512KiB) {
  LogFixture f;
  // An entry takes a little over 3000 bytes, so 400 of them come to about 1.2 MB. The byte limit
  // of 512 KiB is therefore reached long before the limit of 2000 entries.
  for (int i = 0; i < 400; ++i) {
    f.log.write(LogLevel::Info, "test", std::to_string(i) + std::string(1990, 'm'),
                Json{{"d", std::string(1000, 'd')}});
  }
  const std::string stored = f.storage.entries.at(std::string(kClientLogKey));
  EXPECT_LE(stored.size(), kClientLogMaxBytes);
  // The lower bound shows that no more is dropped than needed: the gap stays within about one
  // entry's size.
  EXPECT_GT(stored.size(), kClientLogMaxBytes - 4000);
  EXPECT_LT(f.log.entries().size(), 400u);
  EXPECT_TRUE(f.log.entries().back().message.starts_with("399"));
  // The list in memory is trimmed together with the stored one, so writing it out again must give
  // exactly the stored text.
  Json list = Json::array();
  for (const auto& entry : f.log.entries()) list.push_back(entry.toJson());
  EXPECT_EQ(compactJson(list), stored);
}

TEST(ClientLogTest, AFailedWriteWarnsOnceAndStopsWriting) {
  LogFixture f;
  f.log.write(LogLevel::Info, "test", "kept");
  f.storage.failWrites = true;
  const int writesBefore = f.storage.writeCount;
  // This write meets the failure and adds the warning; the later ones must neither try the storage
  // nor warn again.
  f.log.write(LogLevel::Error, "test", "first after failure");
  f.log.write(LogLevel::Error, "test", "second after failure");
  f.storage.failWrites = false;
  f.log.write(LogLevel::Error, "test", "third");

  EXPECT_TRUE(f.log.writesDisabled());
  EXPECT_EQ(f.storage.writeCount, writesBefore);  // not even once storage works again
  int warnings = 0;
  for (const auto& entry : f.log.entries()) {
    if (entry.message == kClientLogStorageFailed) {
      ++warnings;
      EXPECT_EQ(entry.level, LogLevel::Warn);
      EXPECT_EQ(entry.source, kClientLogStorageSource);
    }
  }
  EXPECT_EQ(warnings, 1);
  // The five are the entry kept before the failure, the three written after it and the single
  // warning.
  EXPECT_EQ(f.log.entries().size(), 5u);
  EXPECT_EQ(f.stored().size(), 1u);  // what was stored before the failure
}

TEST(ClientLogTest, LoadingKeepsOnlyWellFormedEntries) {
  platform::MemoryStorage storage;
  // Three of the nine items survive. An unknown level, a bad time, a source that is not a string,
  // a missing message or an item that is no object drops that item only, and the rest of the list
  // still loads.
  storage.entries[std::string(kClientLogKey)] = R"([
    {"at":"2024-01-01T00:00:00.000Z","level":"info","source":"a","message":"kept"},
    {"at":"2024-01-01T00:00:00.000Z","level":"fatal","source":"a","message":"unknown level"},
    {"at":"not a date","level":"info","source":"a","message":"bad time"},
    {"at":"2024-01-01T00:00:00.000Z","level":"warn","source":1,"message":"bad source"},
    {"at":"2024-01-01T00:00:00.000Z","level":"warn","source":"a"},
    "text", 5,
    {"at":"2024-01-02","level":"error","source":"b","message":"token=x","data":[1]},
    {"at":"2024-01-03T00:00:00Z","level":"debug","source":"c","message":"m","data":{"secret":"s"}}
  ])";
  const auto entries = loadClientLogEntries(storage);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].message, "kept");
  // Loading redacts again, so a secret in a stored text does not reach the log in memory.
  EXPECT_EQ(entries[1].message, "token=[redacted]");
  // Data that is not a record is dropped while its entry stays.
  EXPECT_FALSE(entries[1].data.has_value());
  EXPECT_EQ(entries[2].data, Json::parse(R"({"secret":"[redacted]"})"));

  // Empty text, broken JSON and JSON that is no array all count as an empty log.
  for (const char* text : {"", "not json", "{}", "null"}) {
    storage.entries[std::string(kClientLogKey)] = text;
    EXPECT_TRUE(loadClientLogEntries(storage).empty()) << text;
  }
  storage.failReads = true;
  EXPECT_TRUE(loadClientLogEntries(storage).empty());
}

// Entries as this client writes them: texts with every kind of escape, Chinese and a character
// beyond the BMP, a redacted secret, data with secret keys, nesting, negative numbers and the
// truncation record, and a time with an offset.
void writeVariedEntries(ClientLog& log) {
  log.write(LogLevel::Info, "v2-session", "V2 会话连接状态：connected",
            Json{{"status", "connected"}, {"attempt", 3}, {"detail", nullptr}, {"ok", true}});
  log.write(LogLevel::Warn, "console", "token=abc \"quoted\" \\ line\nnext\ttab\x01\x1f 🂡",
            Json{{"args", Json::array({"a", -2, false, Json::array({Json{{"sessionId", 7}}})})}});
  // The data is over the 8192 byte limit, so what gets stored is the truncation record and not the
  // blob.
  log.write(LogLevel::Error, "window", "未知错误", Json{{"blob", std::string(9000, 'x')}});
  log.write(LogLevel::Debug, std::string(70, 's'), "short", std::nullopt, "2024-02-29T10:00:00+08:00");
  log.write(LogLevel::Info, "a", "empty data", Json::object());
}

TEST(ClientLogTest, AStoredLogAsThisClientWroteItIsKeptAsWritten) {
  LogFixture f;
  writeVariedEntries(f.log);
  const std::string stored = f.storage.entries.at(std::string(kClientLogKey));

  // The canonical reader returns each entry as its own piece of text. Those pieces must equal what
  // the general reader gives once written out again, or the two ways of loading would disagree.
  const auto texts = readCanonicalClientLog(stored);
  ASSERT_TRUE(texts.has_value());
  const auto general = clientLogEntriesFromText(stored);
  ASSERT_EQ(texts->size(), general.size());
  for (std::size_t i = 0; i < general.size(); ++i) EXPECT_EQ((*texts)[i], compactJson(general[i].toJson()));

  // Loaded as texts, the entries read the same as the writer's and as the general reader's.
  ClientLog loaded;
  loaded.attachStorage(&f.storage);
  EXPECT_EQ(loaded.entryCount(), 5u);
  // No clock is set on this second log, so its time is not known here; the stored text below is
  // therefore compared with the entry's own JSON.
  loaded.write(LogLevel::Info, "after", "load");
  // The last two straddle the border between what was loaded and what was written since:
  // general[4] is the last loaded entry, followed by the new one.
  const auto lastTwo = loaded.lastEntries(2);
  ASSERT_EQ(lastTwo.size(), 2u);
  EXPECT_EQ(lastTwo[0].toJson(), general[4].toJson());
  EXPECT_EQ(lastTwo[1].message, "load");
  // Asking for more entries than there are gives all of them: five loaded and one written.
  EXPECT_EQ(loaded.lastEntries(10).size(), 6u);
  ASSERT_EQ(loaded.entries().size(), 6u);
  // Asked again after entries() has been read in full, to show that the tail stays the same.
  EXPECT_EQ(loaded.lastEntries(1).front().message, "load");
  for (std::size_t i = 0; i < general.size(); ++i) {
    EXPECT_EQ(loaded.entries()[i].toJson(), general[i].toJson()) << i;
    EXPECT_EQ(loaded.entries()[i].toJson(), f.log.entries()[i].toJson()) << i;
  }
  EXPECT_EQ(loaded.entries().back().message, "load");
  // Appending keeps the loaded part byte for byte: the closing bracket gives way to a comma, the
  // new entry and a new bracket.
  EXPECT_EQ(f.storage.entries.at(std::string(kClientLogKey)),
            stored.substr(0, stored.size() - 1) + "," + compactJson(loaded.entries().back().toJson()) + "]");
  loaded.detachStorage(&f.storage);
}

TEST(ClientLogTest, StoredTextsNotAsWrittenAreReadAsJson) {
  // The fields every entry needs except the message, without braces, so that the helpers can add a
  // message or data of any form.
  const std::string entry = R"("at":"2024-01-01T00:00:00.000Z","level":"info","source":"a")";
  const auto withMessage = [&](const std::string& message) { return "[{" + entry + R"(,"message":)" + message + "}]"; };
  const auto withData = [&](const std::string& data) {
    return "[{" + entry + R"(,"message":"m","data":)" + data + "}]";
  };
  const std::vector<std::string> texts = {
      "[ {" + entry + R"(,"message":"m"} ])",
      R"([{"level":"info","at":"2024-01-01T00:00:00.000Z","source":"a","message":"m"}])",
      "[{" + entry + R"(,"message":"m","extra":1}])",
      "[{" + entry + R"(,"message":"m"}] )",
      R"([{"at":"yesterday","level":"info","source":"a","message":"m"}])",
      R"([{"at":"2024-01-01T00:00:00.000Z","level":"fatal","source":"a","message":"m"}])",
      R"([{"at":"2024-01-01T00:00:00.000Z","level":"info","source":")" + std::string(65, 's') + R"(","message":"m"}])",
      withMessage(R"("token=abc")"),
      withMessage(R"("a\/b")"),
      withMessage(R"("\u4e2d")"),
      withMessage(R"("\u001F")"),
      withMessage(R"("\u000a")"),
      withMessage("\"\xff\""),
      withMessage("\"a\tb\""),
      withData(R"({"n":1.5})"),
      withData(R"({"n":1e3})"),
      withData(R"({"n":-0})"),
      withData(R"({"n":01})"),
      withData(R"({"n":1234567890123456})"),
      withData(R"({"password":"x"})"),
      withData(R"({"password":1})"),
      withData(R"({"k":"token=abc"})"),
      withData(R"({"k":1,"k":2})"),
      withData("[1]"),
      withData(R"({"blob":")" + std::string(8192, 'x') + R"("})"),
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(readCanonicalClientLog(text).has_value()) << text;
    // The general reader then decides: the log holds what it gives.
    platform::MemoryStorage storage;
    storage.entries[std::string(kClientLogKey)] = text;
    ClientLog log;
    log.attachStorage(&storage);
    // Some of these texts yield no entries at all, as with the unknown level; the log must then be
    // empty too, so sizes are compared first.
    const auto expected = clientLogEntriesFromText(text);
    ASSERT_EQ(log.entries().size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(log.entries()[i].toJson(), expected[i].toJson()) << text;
    log.detachStorage(&storage);
  }
}

TEST(ClientLogTest, AttachingLoadsOnlyIntoAnEmptyLog) {
  platform::MemoryStorage first;
  first.entries[std::string(kClientLogKey)] = R"([{"at":"2024-01-01","level":"info","source":"a","message":"old"}])";
  ClientLog log;
  log.attachStorage(&first);
  ASSERT_EQ(log.entries().size(), 1u);
  platform::MemoryStorage second;
  second.entries[std::string(kClientLogKey)] = R"([{"at":"2024-01-01","level":"info","source":"b","message":"x"}])";
  // The log already holds an entry, so the list in the second storage must not replace it or be
  // put in front of it.
  log.attachStorage(&second);
  EXPECT_EQ(log.entries().front().message, "old");
}

TEST(ClientLogCaptureTest, WritesWhatThePageReports) {
  LogFixture f;
  platform::FakeDiagnosticCapture page;
  const auto remove = platform::installClientLogCapture(f.log, &page, &f.storage);
  using Value = platform::CapturedValue;
  using Problem = platform::CapturedProblem;

  page.report({Problem::Kind::WindowError, {{Value::Kind::Text, "boom password=1"}}, std::nullopt});
  // A Json value is parsed and sanitised by key before it becomes the message, so the token goes
  // although the code stays.
  page.report({Problem::Kind::UnhandledRejection, {{Value::Kind::Json, R"({"code":7,"token":"t"})"}}, std::nullopt});
  page.report({Problem::Kind::UnhandledRejection, {{Value::Kind::Unrepresentable, ""}}, std::nullopt});
  // The values make the message, joined by blanks, while the separate JSON array becomes data
  // under args. Only that array has the session key, which shows that each part comes from its own
  // input.
  page.report({Problem::Kind::ConsoleWarning,
               {{Value::Kind::Text, "socket"}, {Value::Kind::Json, "42"}, {Value::Kind::Json, R"({"a":"[circular]"})"}},
               R"(["socket",42,{"a":"[circular]","session":"s"}])"});
  // Without an argument array a console entry still gets data, as an empty record.
  page.report({Problem::Kind::ConsoleError, {{Value::Kind::Text, "x"}}, std::nullopt});

  const auto& entries = f.log.entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  EXPECT_EQ(entries[0].source, "window");
  EXPECT_EQ(entries[0].message, "boom password=[redacted]");
  EXPECT_EQ(entries[1].message, R"({"code":7,"token":"[redacted]"})");
  EXPECT_EQ(entries[2].message, kUnknownError);
  EXPECT_EQ(entries[3].level, LogLevel::Warn);
  EXPECT_EQ(entries[3].source, "console");
  EXPECT_EQ(entries[3].message, R"(socket 42 {"a":"[circular]"})");
  EXPECT_EQ(entries[3].data, Json::parse(R"({"args":["socket",42,{"a":"[circular]","session":"[redacted]"}]})"));
  EXPECT_EQ(entries[4].level, LogLevel::Error);
  EXPECT_EQ(entries[4].data, Json::object());

  remove();
  EXPECT_EQ(page.removals, 1);
  // Once removed, the page has nobody to report to and answers false.
  EXPECT_FALSE(page.report({Problem::Kind::WindowError, {{Value::Kind::Text, "late"}}, std::nullopt}));
  // The storage is given back with the capture: later entries stay in memory only.
  const int writes = f.storage.writeCount;
  f.log.write(LogLevel::Info, "test", "after removal");
  EXPECT_EQ(f.storage.writeCount, writes);
}

TEST(ClientLogCaptureTest, FailedStorageWritesOfOtherRecordsAreLogged) {
  platform::MemoryStorage storage;
  platform::LoggedStorage logged(storage, "local");
  EXPECT_TRUE(logged.write("lumenfall.desktop-client.deck", "{}"));
  // clientLog() is shared by the whole process and may already hold entries, so the test counts
  // from here. At the entry limit a new entry pushes out an old one and the size stays, hence the
  // min() below.
  const std::size_t before = clientLog().entries().size();
  storage.failWrites = true;
  EXPECT_FALSE(logged.write("lumenfall.desktop-client.deck", "{}"));
  // Logging this failure would make the log write itself again to the same failing storage, so it
  // must add no entry.
  EXPECT_FALSE(logged.write(kClientLogKey, "[]"));  // the log reports its own failures itself
  ASSERT_EQ(clientLog().entries().size(), std::min(before + 1, kClientLogMaxEntries));
  EXPECT_EQ(clientLog().entries().back().level, LogLevel::Warn);
  EXPECT_EQ(clientLog().entries().back().source, "storage");
  EXPECT_EQ(clientLog().entries().back().message, "local storage write failed: lumenfall.desktop-client.deck");
}

}  // namespace
}  // namespace lumenfall::core
