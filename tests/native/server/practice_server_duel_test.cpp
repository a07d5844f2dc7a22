// "lumenfall-duel" rooms over real sockets: the match starts when both are ready, every message passes
// the client's own room message reader, every duel command is answered once with its ids, errors carry
// the right codes, and a player cut off mid-match resumes with nothing lost.
#include <gtest/gtest.h>

#include <map>

#include "client/room/server_messages.h"
#include "tests/native/server/duel_random_player.h"
#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

namespace cd = ::lumenfall::duel;

// Both seats of one match with what each has last been shown. The fixed seed makes the random
// choices repeat for the same sequence of offers.
struct DuelTable {
  Seat a;
  Seat b;
  std::map<std::string, Json> projection;  // newest duel projection per player id
  std::mt19937_64 random{42};

  // Compares addresses, so it must be given one of this table's own seats and not a copy.
  Seat& other(const Seat& seat) { return &seat == &a ? b : a; }

  // Every message must pass the client's reader, and the newest projection is stored per player.
  // Versions must strictly rise, so a projection delivered twice also fails.
  void absorb(const Seat& seat, const std::vector<Json>& messages) {
    for (const auto& message : messages) {
      const auto read = ::lumenfall::room::readServerMessage(message);
      ASSERT_TRUE(read.ok()) << message.dump();
      if (message["type"] == "duel-projection") {
        EXPECT_EQ(message["projection"]["viewerPlayerId"], seat.playerId);
        if (projection.contains(seat.playerId)) {
          EXPECT_GT(message["projection"]["match"]["stateVersion"].get<std::int64_t>(),
                    projection[seat.playerId]["match"]["stateVersion"].get<std::int64_t>())
              << "projections only move forward";
        }
        projection[seat.playerId] = message["projection"];
      }
    }
  }

  // The seat whose projection offers an enabled action, with that projection read by the client.
  std::pair<Seat*, std::optional<cd::DuelProjection>> actor() {
    for (Seat* seat : {&a, &b}) {
      auto read = cd::readDuelProjection(projection[seat->playerId]);
      if (read && std::any_of(read->actions.begin(), read->actions.end(), [](const auto& x) { return x.enabled; })) {
        // The projection is moved out to the caller, so it stays valid when later messages replace
        // the stored one.
        return {seat, std::move(read)};
      }
    }
    return {nullptr, std::nullopt};
  }

  // Sends one duel command and returns what the sender got; the other seat's messages are absorbed too.
  std::vector<Json> send(Seat& seat, const Json& command, const std::string& requestId, const std::string& commandId,
                         std::optional<std::int64_t> version = std::nullopt, bool withProfile = true) {
    // Without an explicit version the command claims the one in the sender's newest projection.
    // Tests pass a version or leave out the profile to provoke a refusal.
    Json message = {{"type", "duel-command"}};
    if (withProfile) message["commandProfile"] = "duel-command-v3-actions-1";
    message["requestId"] = requestId;
    message["commandId"] = commandId;
    message["expectedVersion"] =
        version.value_or(projection[seat.playerId]["match"]["stateVersion"].get<std::int64_t>());
    message["command"] = command;
    seat.ws->send(message);
    auto mine = seat.ws->drain();
    absorb(seat, mine);
    // The other seat is drained as well, so that both stored projections are current before the
    // next actor() call.
    absorb(other(seat), other(seat).ws->drain());
    return mine;
  }

  // One random command of whoever may act; false when nobody can.
  bool playOne() {
    auto [seat, view] = actor();
    if (!seat) return false;
    // The choice is made from what the client could read, so a command that is offered and then
    // refused shows up as a failure.
    const auto pick = pickRandomCommand(*view, random);
    EXPECT_TRUE(pick && pick->command);
    if (!pick || !pick->command) return false;
    const std::string requestId = nextRequestId("command");
    const std::string commandId = nextRequestId("duel");
    const auto answers = send(*seat, cd::toJson(*pick->command), requestId, commandId);
    int results = 0;
    for (const auto& message : answers) {
      EXPECT_NE(message["type"], "error") << message.dump();
      if (message["type"] != "request-result") continue;
      ++results;
      EXPECT_EQ(message["requestId"], requestId);
      EXPECT_EQ(message["commandId"], commandId);
      // send() has already stored the new projection, so this compares the answer with the state
      // after the command and not before it.
      EXPECT_EQ(message["appliedVersion"], projection[seat->playerId]["match"]["stateVersion"]);
    }
    EXPECT_EQ(results, 1) << "every command is answered exactly once";
    return results == 1;
  }
};

// Needs at least one room message in the list. The last one counts, since its version is the one
// the next command must name.
std::int64_t roomVersionOf(const std::vector<Json>& messages) {
  return lastOfType(messages, "room")["room"]["roomVersion"].get<std::int64_t>();
}

// Takes both seats from an empty room to the first projection. Each room command names the version
// it expects, so the number is carried from one answer to the next.
DuelTable startDuel(std::uint16_t port) {
  DuelTable table;
  table.a = createRoom(port, "Ada", "lumenfall-duel");
  table.b = joinRoom(port, "Bo", table.a.roomId);
  std::int64_t current = roomVersionOf(table.a.ws->drain());
  table.b.ws->drain();
  for (Seat* seat : {&table.a, &table.b}) {
    seat->ws->send({{"type", "submit-deck"},
                    {"requestId", nextRequestId("submit-deck")},
                    {"expectedRoomVersion", current},
                    {"deck", starterDeckWire(seat == &table.a ? 0 : 1)}});
    current = roomVersionOf(seat->ws->drain());
    // Removes the other seat's copy of the update, so that its own next answer is not mixed with
    // older room messages.
    table.other(*seat).ws->drain();
  }
  for (Seat* seat : {&table.a, &table.b}) {
    seat->ws->send({{"type", "set-ready"},
                    {"requestId", nextRequestId("set-ready")},
                    {"expectedRoomVersion", current},
                    {"ready", true}});
    const auto messages = seat->ws->drain();
    table.absorb(*seat, messages);
    current = roomVersionOf(messages);
  }
  // The match starts when the second seat gets ready, after the first seat's messages were read,
  // so its first projection is still waiting here.
  table.absorb(table.a, table.a.ws->drain());
  return table;
}

class PracticeServerDuel : public ::testing::Test {
 protected:
  RunningServer server;
};

// Plays random offered commands until neither seat can act, then checks that both seats ended on
// the same version and that the room agrees the match is over.
TEST_F(PracticeServerDuel, ADuelRoomPlaysItsMatchToTheEnd) {
  DuelTable table = startDuel(server.port());
  for (const Seat* seat : {&table.a, &table.b}) {
    ASSERT_TRUE(table.projection.contains(seat->playerId)) << "each player gets a projection when the match starts";
    const Json& match = table.projection[seat->playerId]["match"];
    EXPECT_EQ(match["stage"], "setup");
    EXPECT_EQ(match["stateVersion"], 0);
    EXPECT_EQ(match["eventSeq"], 0);
  }
  int commands = 0;
  while (table.playOne()) {
    // Stops at the first failure or past 3000 commands, so a match that never finishes becomes a
    // failed check on the phase and not a hang.
    if (::testing::Test::HasFailure() || ++commands > 3000) break;
  }
  const Json& last = table.projection[table.a.playerId];
  EXPECT_EQ(last["match"]["frame"]["phase"], "ended") << "after " << commands << " commands";
  EXPECT_EQ(last["match"]["stateVersion"], table.projection[table.b.playerId]["match"]["stateVersion"]);
  // Asks for the room again, because its status is kept apart from the match projection.
  table.a.ws->send({{"type", "sync-events"}, {"requestId", nextRequestId("sync-events")}});
  EXPECT_EQ(lastOfType(table.a.ws->drain(), "room")["room"]["status"], "ended");
}

TEST_F(PracticeServerDuel, DuelCommandsAreRefusedWithTheirCodesAndRepeatsAreNotRunTwice) {
  DuelTable table = startDuel(server.port());
  auto [owner, view] = table.actor();
  ASSERT_NE(owner, nullptr);
  Seat& waiting = table.other(*owner);
  // A mulligan that replaces nothing is valid for the owner in the opening state, so refusals that
  // use it are due to the seat or the version.
  const Json keep = {{"type", "mulligan"}, {"selectedUIDs", Json::array()}};
  const std::int64_t version = view->match.stateVersion;
  struct Case {
    const char* why;
    Seat* seat;
    Json command;
    std::int64_t version;
    bool profile;
    std::string code;
  };
  // The first row names version + 1, one above the current state, and gets stale-version: the
  // expected version has to match exactly. The last two rows differ just in the profile field and
  // are both rejected.
  const std::vector<Case> cases = {
      {"an older state", owner, keep, version + 1, true, "stale-version"},
      {"not this player's decision", &waiting, keep, version, true, "command-rejected"},
      {"no such command", owner, {{"type", "dance"}}, version, true, "command-rejected"},
      {"a window command without its profile",
       owner,
       {{"type", "end-turn"}, {"windowId", "w0"}},
       version,
       false,
       "command-rejected"},
      {"a command that is not offered",
       owner,
       {{"type", "end-turn"}, {"windowId", "w0"}},
       version,
       true,
       "command-rejected"},
  };
  // Refused commands must not advance the match, or the version read at the top would no longer
  // fit the following rows.
  for (const auto& c : cases) {
    const std::string requestId = nextRequestId("command");
    const auto answer = table.send(*c.seat, c.command, requestId, nextRequestId("duel"), c.version, c.profile);
    const Json error = lastOfType(answer, "error");
    EXPECT_EQ(error["code"], c.code) << c.why;
    EXPECT_EQ(error["requestId"], requestId) << c.why;
    // A refusal comes as an error alone; a result next to it would tell the client that the
    // command was applied.
    EXPECT_TRUE(lastOfType(answer, "request-result").is_null()) << c.why;
  }
  const auto first = table.send(*owner, keep, nextRequestId("command"), "duel-fixed", version);
  const Json applied = lastOfType(first, "request-result");
  ASSERT_FALSE(applied.is_null());
  EXPECT_FALSE(applied.contains("duplicate"));
  const std::string again = nextRequestId("command");
  // The repeat names the version from before the first run, now out of date, and still gets the
  // first result back. The command id must therefore be looked up before the version is compared.
  const auto repeat = table.send(*owner, keep, again, "duel-fixed", version);
  const Json duplicate = lastOfType(repeat, "request-result");
  EXPECT_EQ(duplicate["requestId"], again);
  EXPECT_EQ(duplicate["duplicate"], true);
  EXPECT_EQ(duplicate["appliedVersion"], applied["appliedVersion"]);
  EXPECT_TRUE(lastOfType(repeat, "duel-projection").is_null()) << "a resend is not executed again";
  // Uses the other seat and the version that follows one accepted command, so the conflict comes
  // from the reused id. Command ids are shared by the match, not kept per seat.
  const auto conflict = table.send(waiting, keep, nextRequestId("command"), "duel-fixed", version + 1);
  EXPECT_EQ(lastOfType(conflict, "error")["code"], "idempotency-conflict");
}

TEST_F(PracticeServerDuel, APlayerCutOffMidMatchResumesIntoTheSameState) {
  DuelTable table = startDuel(server.port());
  for (int n = 0; n < 40; ++n) ASSERT_TRUE(table.playOne());
  // A copy, because the stored entry is erased and filled again after the resume.
  const Json before = table.projection[table.a.playerId];
  table.a.ws->closeAbruptly();
  // Bo learns that Ada left; the match itself waits for her.
  table.b.ws->drain();
  // A new connection replaces the old one in the same seat, and the room id with the resume token
  // gives it back its place.
  table.a.ws = WsClient::open(server.port());
  table.a.ws->send({{"type", "hello"},
                    {"protocolVersion", "0.2.1"},
                    {"roomId", table.a.roomId},
                    {"resumeToken", table.a.resumeToken}});
  const Json welcome = table.a.ws->expect("welcome");
  EXPECT_EQ(welcome["resumed"], true);
  const auto messages = table.a.ws->drain();
  // absorb() insists on a higher version than the stored one, but the resumed projection must have
  // the same version, so the old entry has to go first.
  table.projection.erase(table.a.playerId);
  table.absorb(table.a, messages);
  ASSERT_TRUE(table.projection.contains(table.a.playerId));
  EXPECT_EQ(table.projection[table.a.playerId], before) << "nothing changed while away, nothing is lost";
  table.absorb(table.b, table.b.ws->drain());
  // Together with the 40 commands before the cut this needs a match that lasts at least 60
  // commands.
  for (int n = 0; n < 20; ++n) ASSERT_TRUE(table.playOne()) << "the match goes on after the resume";
}

}  // namespace
}  // namespace lumenfall::server::testing
