// Every server message is read by the exact test of its type; one table of cases per message family.
#include <gtest/gtest.h>

#include <functional>

#include "client/room/server_messages.h"

namespace lumenfall::room {
namespace {

using core::Json;
// Folds success and both failure kinds into one value, so a test can compare the outcome of a read
// with a single EXPECT_EQ.
enum class Problem { None, Unreadable, Unrecognised };

// Asks ok() first, because the error is only meaningful after a failed read. Any error other than
// Unreadable is counted as Unrecognised.
Problem problemOf(const ServerMessageRead& read) {
  if (read.ok()) return Problem::None;
  return read.error() == core::ReadProblem::Unreadable ? Problem::Unreadable : Problem::Unrecognised;
}

// One edit to a valid message, and whether the edited message must still be accepted.
struct Case {
  const char* name;
  std::function<void(Json&)> change;
  bool accepted;
};

// Checks the untouched fixture first: if it were already refused, every row expecting a refusal
// would pass without proving anything. The ASSERT leaves only this helper, so the calling test
// goes on with its next statements.
void expectCases(const Json& fixture, const std::vector<Case>& cases) {
  ASSERT_EQ(problemOf(readServerMessage(fixture)), Problem::None) << "fixture must be valid: " << fixture.dump();
  for (const auto& c : cases) {
    // The edit is made in place on a fresh copy, so rows stay independent and can be reordered.
    Json message = fixture;
    c.change(message);
    const auto read = readServerMessage(message);
    // Rows compare acceptance only, not the kind of error. The changed message is printed on
    // failure, as several rows differ from the fixture by a single character.
    EXPECT_EQ(read.ok(), c.accepted) << c.name << ": " << message.dump();
  }
}

// A complete player record. The room table removes "ready" from one and expects a refusal, so even
// a flag that is false has to be sent.
Json player(const char* id) {
  return {{"id", id}, {"name", "玩家"}, {"connected", true}, {"ready", false}, {"deckSubmitted", false}};
}

TEST(RoomMessagesTest, FramesThatDoNotParseAreUnreadableAndUnknownTypesUnrecognised) {
  // Unreadable is for text that is not JSON at all. The array on the next line parses well but is
  // no message, so it counts as unrecognised.
  EXPECT_EQ(problemOf(readServerMessage(std::string_view("{"))), Problem::Unreadable);
  EXPECT_EQ(problemOf(readServerMessage(std::string_view("[1,2]"))), Problem::Unrecognised);
  EXPECT_EQ(problemOf(readServerMessage(std::string_view(R"({"type":"teleport"})"))), Problem::Unrecognised);
  // Even a message with no fields besides its type refuses an unknown key; without the extra one,
  // the same pong is accepted.
  EXPECT_EQ(problemOf(readServerMessage(std::string_view(R"({"type":"pong","extra":1})"))), Problem::Unrecognised);
  EXPECT_EQ(problemOf(readServerMessage(std::string_view(R"({"type":"pong"})"))), Problem::None);
}

TEST(RoomMessagesTest, Welcome) {
  const Json fixture = Json::parse(
      R"({"type":"welcome","protocolVersion":"0.2.1","session":{"roomId":"r1","playerId":"p1","resumeToken":"t"},"resumed":true})");
  // The session may be left out but may not be null, so absent and null are different things to
  // the reader. Unknown keys are refused both at the top level and inside the session.
  expectCases(fixture, {
                           {"no session", [](Json& m) { m.erase("session"); }, true},
                           {"null session", [](Json& m) { m["session"] = nullptr; }, false},
                           {"session extra key", [](Json& m) { m["session"]["x"] = 1; }, false},
                           {"room id of 65", [](Json& m) { m["session"]["roomId"] = std::string(65, 'r'); }, false},
                           {"resumed not boolean", [](Json& m) { m["resumed"] = "yes"; }, false},
                           {"version of 33", [](Json& m) { m["protocolVersion"] = std::string(33, '0'); }, false},
                           {"unknown key", [](Json& m) { m["motd"] = "hi"; }, false},
                       });
}

TEST(RoomMessagesTest, RoomRecord) {
  Json fixture = Json::parse(R"({"type":"room","room":{"roomId":"r1","status":"waiting","rulesetId":"synthetic-demo",
    "version":3,"roomVersion":3,"roomEventSeq":2}})");
  // Added after parsing so that both records come from player(). Two is the most a room accepts:
  // the table below allows one or two with different ids and refuses none or three.
  fixture["room"]["players"] = Json::array({player("p1"), player("p2")});
  // Kept apart from the fixture because the region is optional: the fixture has none and must be
  // valid. The digest is the prefix sha256: followed by 64 lower-case hex digits.
  const Json region = Json::parse(R"({"regionCode":"EU-WEST","eventDate":"2026-12-16","policyVersion":"p1",
    "scheduleVersion":"s1","scheduleDigest":"sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})");
  // Numbers are judged by value rather than by how they are written: roomVersion 1.0 is accepted
  // as a whole number, while -1 is refused.
  expectCases(fixture, {
                           {"one player", [](Json& m) { m["room"]["players"].erase(1); }, true},
                           {"no players", [](Json& m) { m["room"]["players"] = Json::array(); }, false},
                           {"three players", [](Json& m) { m["room"]["players"].push_back(player("p3")); }, false},
                           {"shared id", [](Json& m) { m["room"]["players"][1]["id"] = "p1"; }, false},
                           {"unknown ruleset", [](Json& m) { m["room"]["rulesetId"] = "chess"; }, false},
                           {"unknown status", [](Json& m) { m["room"]["status"] = "paused"; }, false},
                           {"extra key", [](Json& m) { m["room"]["owner"] = "p1"; }, false},
                           {"version 1.0", [](Json& m) { m["room"]["roomVersion"] = 1.0; }, true},
                           {"version -1", [](Json& m) { m["room"]["roomVersion"] = -1; }, false},
                           {"player misses a flag", [](Json& m) { m["room"]["players"][0].erase("ready"); }, false},
                           {"region", [&](Json& m) { m["room"]["constructedRegion"] = region; }, true},
                           {"region CN",
                            [&](Json& m) {
                              // Region rows first install the complete valid region and then spoil
                              // one field, so a refusal can only come from that field.
                              m["room"]["constructedRegion"] = region;
                              m["room"]["constructedRegion"]["regionCode"] = "CN";
                            },
                            true},
                           {"region one letter",
                            [&](Json& m) {
                              m["room"]["constructedRegion"] = region;
                              // One letter is too short, while the CN of the row above passes, so
                              // a region code needs at least two characters.
                              m["room"]["constructedRegion"]["regionCode"] = "C";
                            },
                            false},
                           {"region lower case",
                            [&](Json& m) {
                              m["room"]["constructedRegion"] = region;
                              m["room"]["constructedRegion"]["regionCode"] = "cn";
                            },
                            false},
                           {"region 17 chars",
                            [&](Json& m) {
                              m["room"]["constructedRegion"] = region;
                              // Seventeen upper-case letters, so the case is right and it is the
                              // length that gets refused.
                              m["room"]["constructedRegion"]["regionCode"] = "ABCDEFGHIJKLMNOPQ";
                            },
                            false},
                           {"digest upper hex",
                            [&](Json& m) {
                              m["room"]["constructedRegion"] = region;
                              // Still 64 hex digits long, with only the letters of the first
                              // sixteen in upper case, so this row tests letter case and not
                              // length.
                              m["room"]["constructedRegion"]["scheduleDigest"] =
                                  "sha256:0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
                            },
                            false},
                           {"digest short",
                            [&](Json& m) {
                              m["room"]["constructedRegion"] = region;
                              m["room"]["constructedRegion"]["scheduleDigest"] = "sha256:0123";
                            },
                            false},
                           {"bad event date",
                            [&](Json& m) {
                              m["room"]["constructedRegion"] = region;
                              // The shape is right, but 2023 is not a leap year and has no 29
                              // February. The date is checked against the calendar and not just by
                              // its pattern.
                              m["room"]["constructedRegion"]["eventDate"] = "2023-02-29";
                            },
                            false},
                           {"two-field region",
                            [&](Json& m) {
                              // Both fields are well formed, but the policy version, schedule
                              // version and digest are missing. A region must come whole or not at
                              // all.
                              m["room"]["constructedRegion"] = {{"regionCode", "CN"}, {"eventDate", "2026-01-01"}};
                            },
                            false},
                       });
}

TEST(RoomMessagesTest, RoomEventsWindow) {
  // The window runs from after (exclusive) to next (inclusive), here 2 < seq <= 5. Events 3 and 5
  // leave a gap at 4, which is allowed.
  const Json fixture = Json::parse(R"({"type":"room-events","roomId":"r1","afterRoomEventSeq":2,"nextRoomEventSeq":5,
    "roomVersion":4,"events":[{"type":"player-joined","seq":3,"roomId":"r1","playerId":"p2"},
    {"type":"player-ready","seq":5,"roomId":"r1","playerId":"p2","ready":true}]})");
  // Sequences must rise strictly and stay inside the window: 2 is refused as the lower bound and 6
  // lies past next. An empty list is fine even though the window still spans 2 to 5.
  expectCases(fixture,
              {
                  {"empty list", [](Json& m) { m["events"] = Json::array(); }, true},
                  {"repeated seq", [](Json& m) { m["events"][1]["seq"] = 3; }, false},
                  {"seq above next", [](Json& m) { m["events"][1]["seq"] = 6; }, false},
                  {"seq at lower bound", [](Json& m) { m["events"][0]["seq"] = 2; }, false},
                  {"other room", [](Json& m) { m["events"][0]["roomId"] = "r2"; }, false},
                  {"after above next", [](Json& m) { m["afterRoomEventSeq"] = 6; }, false},
                  {"ready without flag", [](Json& m) { m["events"][1].erase("ready"); }, false},
                  {"game-started with player", [](Json& m) { m["events"][0]["type"] = "game-started"; }, false},
                  {"game-started",
                   [](Json& m) {
                     // The whole event is replaced because game-started takes no player. The row
                     // above changes only the type, keeps playerId, and is refused.
                     m["events"][0] = {{"type", "game-started"}, {"seq", 3}, {"roomId", "r1"}};
                   },
                   true},
                  {"unknown event", [](Json& m) { m["events"][0]["type"] = "player-left"; }, false},
              });
}

TEST(RoomMessagesTest, ChatBatchAndAcceptance) {
  // Derives the message id from the sequence, so messages in one batch never share an id.
  const auto chat = [](int seq, const std::string& name = "阿尔", const std::string& text = "你好") {
    return Json{{"seq", seq},
                {"messageId", "m" + std::to_string(seq)},
                {"playerId", "p1"},
                {"playerName", name},
                {"text", text}};
  };
  // Unlike room events, chat allows no gaps: after 10 and next 12 call for exactly messages 11 and
  // 12.
  Json fixture = {{"type", "room-chat"},
                  {"roomId", "r1"},
                  {"afterChatSeq", 10},
                  {"nextChatSeq", 12},
                  {"messages", Json::array({chat(11), chat(12)})}};
  expectCases(fixture,
              {
                  {"seq 12, 13",
                   [&](Json& m) {
                     // The count of two still fits 12 - 10, but message 11 is skipped and 13 lies
                     // beyond next, so matching the count alone is not enough.
                     m["messages"] = Json::array({chat(12), chat(13)});
                   },
                   false},
                  {"count differs", [&](Json& m) { m["nextChatSeq"] = 13; }, false},
                  {"two lines", [&](Json& m) { m["messages"][0]["text"] = "第一行\n第二行"; }, true},
                  {"leading blank", [&](Json& m) { m["messages"][0]["text"] = " 你好"; }, false},
                  {"bell character", [&](Json& m) { m["messages"][0]["text"] = "hi\x07"; }, false},
                  {"name of 33", [&](Json& m) { m["messages"][1]["playerName"] = std::string(33, 'n'); }, false},
                  {"extra key", [&](Json& m) { m["roomVersion"] = 1; }, false},
                  {"empty batch",
                   [&](Json& m) {
                     // next has to move back to 10 as well. With no messages the window must be
                     // empty, 10 - 10 = 0; leaving it at 12 would promise two.
                     m["nextChatSeq"] = 10;
                     m["messages"] = Json::array();
                   },
                   true},
              });
  // Finds the batch limit from both sides. Sequences 1 to 2001 follow on from 0 without a gap, so
  // size is the only reason left for refusing this batch.
  Json large = {{"type", "room-chat"}, {"roomId", "r1"}, {"afterChatSeq", 0}, {"nextChatSeq", 2001}};
  large["messages"] = Json::array();
  for (int i = 1; i <= 2001; ++i) large["messages"].push_back(chat(i));
  EXPECT_EQ(problemOf(readServerMessage(large)), Problem::Unrecognised);
  // Index 2000 is the last element, sequence 2001. next must drop to 2000 together with it, or the
  // message would fail for its count and not show that 2000 is accepted.
  large["messages"].erase(2000);
  large["nextChatSeq"] = 2000;
  EXPECT_EQ(problemOf(readServerMessage(large)), Problem::None);

  const Json accepted = Json::parse(
      R"({"type":"room-chat-accepted","roomId":"r1","requestId":"chat-send-4","messageId":"m1","seq":1,"duplicate":false})");
  // Chat sequences start at 1, so 0 is refused. The duplicate flag must be present even when it is
  // false.
  expectCases(accepted, {
                            {"seq 0", [](Json& m) { m["seq"] = 0; }, false},
                            {"room id with blank", [](Json& m) { m["roomId"] = "r1 "; }, false},
                            {"missing duplicate", [](Json& m) { m.erase("duplicate"); }, false},
                        });
}

TEST(RoomMessagesTest, RequestResultAndError) {
  const Json result = Json::parse(R"({"type":"request-result","requestId":"command-3","ok":true,"commandId":"c",
    "appliedVersion":4,"eventSeq":9,"roomVersion":2,"roomEventSeq":3,"duplicate":false})");
  // ok has to be present and true; false is refused. The version and sequence fields may be
  // missing, but when sent they must have the right type, so 1.5 fails as a version.
  expectCases(result, {
                          {"only required",
                           [](Json& m) {
                             // Replaces the whole message to show the smallest valid result: type,
                             // request id and ok.
                             m = {{"type", "request-result"}, {"requestId", "x-1"}, {"ok", true}};
                           },
                           true},
                          {"ok false", [](Json& m) { m["ok"] = false; }, false},
                          {"no ok", [](Json& m) { m.erase("ok"); }, false},
                          {"fractional version", [](Json& m) { m["appliedVersion"] = 1.5; }, false},
                          {"duplicate as text", [](Json& m) { m["duplicate"] = "no"; }, false},
                      });
  const Json error =
      Json::parse(R"({"type":"error","code":"judge_required","message":"需要裁判","requestId":"command-2"})");
  // Codes are matched exactly as spelled. Some use underscores and some hyphens, so judge_required
  // and stale-version pass while judge-required does not. The request id is optional here, unlike
  // the duplicate flag of a chat acceptance.
  expectCases(error, {
                         {"connection code", [](Json& m) { m["code"] = "stale-version"; }, true},
                         {"unknown code", [](Json& m) { m["code"] = "too-slow"; }, false},
                         {"code in other case", [](Json& m) { m["code"] = "judge-required"; }, false},
                         {"message of 513", [](Json& m) { m["message"] = std::string(513, 'x'); }, false},
                         {"without request id", [](Json& m) { m.erase("requestId"); }, true},
                     });
}

}  // namespace
}  // namespace lumenfall::room
