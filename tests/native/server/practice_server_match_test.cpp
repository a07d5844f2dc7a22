// Matches over real sockets: a synthetic-demo match played to its end, the command checks, and a
// foundation match that starts and is conceded.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

// The rules every projection a viewer receives must keep, written from the protocol's side.
void expectValidProjection(const Json& p, const std::string& viewer, bool foundation) {
  // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded. p
  // is indexed as a const value below, where a missing key is undefined behaviour, so the basic
  // shape is checked first.
  ASSERT_TRUE(p.is_object());
  ASSERT_EQ(p["players"].size(), 2u);
  std::set<std::string> ids;
  std::size_t handsShown = 0;
  std::size_t handCards = 0;
  for (const auto& player : p["players"]) {
    ids.insert(player["id"].get<std::string>());
    const auto& hand = player["hand"];
    // The other player's hand has to arrive empty while handCount may still give its size, so the
    // count is compared only with a hand that is shown.
    if (!hand.empty()) {
      ++handsShown;
      EXPECT_EQ(player["id"], viewer) << "only the viewer's own hand is shown";
      EXPECT_EQ(player["handCount"], hand.size());
    }
    handCards += hand.size();
    // life and mana belong to the synthetic-demo form and score to the foundation form; a field
    // from the wrong one fails.
    EXPECT_EQ(player.contains("life"), !foundation);
    EXPECT_EQ(player.contains("mana"), !foundation);
    EXPECT_EQ(player.contains("score"), foundation);
    if (foundation) {
      EXPECT_EQ(player["zoneCounts"]["hand"], player["handCount"]);
      for (const auto& id : player["playableInstanceIds"]) {
        // hand is empty for the other player, so any playable id listed for them fails here as
        // well.
        EXPECT_TRUE(std::any_of(hand.begin(), hand.end(), [&](const Json& c) { return c["instanceId"] == id; }));
      }
    }
  }
  // The set drops repeats, so two players sharing an id would leave a size of 1.
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_LE(handsShown, 1u);
  EXPECT_TRUE(ids.contains(p["activePlayerId"].get<std::string>()));
  if (!p["prompt"].is_null()) {
    EXPECT_EQ(p["prompt"]["ownerPlayerId"], p["waitingForPlayerId"]);
  }
  // Event numbers must rise strictly but may have gaps: 3, 4, 7 passes and 3, 3 fails. Starting
  // from 0 means that the first must be at least 1. After the loop previous is the last number, or
  // 0 without events, and eventSeq may not lie behind it.
  std::int64_t previous = 0;
  for (const auto& event : p["events"]) {
    EXPECT_GT(event["seq"].get<std::int64_t>(), previous);
    previous = event["seq"];
    EXPECT_LE(event["turnNumber"].get<std::int64_t>(), p["turnNumber"].get<std::int64_t>());
  }
  EXPECT_LE(previous, p["eventSeq"].get<std::int64_t>());
  EXPECT_EQ(p.contains("projectionSchema"), foundation);
  if (!foundation) return;
  // handCards counts the cards actually shown, so this also fails when the opponent's hand cards
  // turn up among the objects.
  std::size_t handObjects = 0;
  for (const auto& object : p["objects"]) handObjects += object["zone"] == "hand" ? 1 : 0;
  EXPECT_EQ(handObjects, handCards);
  const Json& options = p["actionOptions"];
  EXPECT_EQ(options["stateVersion"], p["version"]);
  EXPECT_EQ(options["viewerPlayerId"], viewer);
  std::set<std::string> actionIds;
  for (const auto& action : options["actions"]) actionIds.insert(action["id"].get<std::string>());
  EXPECT_EQ(actionIds.size(), options["actions"].size());
  if (p["phase"] == "ended") {
    EXPECT_TRUE(options["actions"].empty());
  }
}

// Both ends of one match as the clients see it. The two maps hold what absorb last folded in, so a
// player's entry is only as new as the latest absorbed drain of that seat.
struct Table {
  Seat a;
  Seat b;
  std::map<std::string, Json> projection;  // newest projection per player id
  std::map<std::string, std::int64_t> eventSeq;

  // Any id other than a's yields b, so the caller must pass one of the two players.
  Seat& seatOf(const std::string& playerId) { return a.playerId == playerId ? a : b; }

  // Folds what a seat received: projections replace, event windows must continue the sequence.
  void absorb(Seat& seat, const std::vector<Json>& messages) {
    for (const auto& message : messages) {
      if (message["type"] == "projection") projection[seat.playerId] = message["projection"];
      if (message["type"] == "events") {
        // The window begins after afterEventSeq, so its first event must be greater than that. An
        // empty window passes as long as nextEventSeq is not lower.
        std::int64_t previous = message["afterEventSeq"];
        for (const auto& event : message["events"]) {
          EXPECT_GT(event["seq"].get<std::int64_t>(), previous);
          previous = event["seq"];
        }
        EXPECT_LE(previous, message["nextEventSeq"].get<std::int64_t>());
        eventSeq[seat.playerId] = message["nextEventSeq"];
      }
    }
  }

  std::vector<Json> command(Seat& seat, const Json& payload, std::optional<std::string> commandId = std::nullopt,
                            std::optional<std::int64_t> version = std::nullopt) {
    // The fallbacks inside value_or are worked out even when a value is given. The seat therefore
    // needs a projection already, whichever version the caller passes; reading a number from a
    // null entry throws.
    seat.ws->send({{"type", "command"},
                   {"requestId", nextRequestId("command")},
                   {"commandId", commandId.value_or(nextRequestId("cmd"))},
                   {"expectedVersion", version.value_or(projection[seat.playerId]["version"].get<std::int64_t>())},
                   {"command", payload}});
    // drain returns at the pong, with what the server had queued before it, so the sender's
    // replies are in. The other seat is drained second to pick up what the command caused there.
    // Only the sender's messages are returned.
    auto mine = seat.ws->drain();
    absorb(seat, mine);
    Seat& other = &seat == &a ? b : a;
    absorb(other, other.ws->drain());
    return mine;
  }
};

Table startMatch(std::uint16_t port, const std::string& ruleset) {
  Table table;
  table.a = createRoom(port, "Ada", ruleset);
  table.b = joinRoom(port, "Bo", table.a.roomId);
  auto version = [&](Seat& seat) {
    return lastOfType(seat.ws->drain(), "room")["room"]["roomVersion"].get<std::int64_t>();
  };
  // Ada's newest room record gives the version after Bo's join. From here on current is taken from
  // the sender's own replies, since each request must name the version left by the one before.
  std::int64_t current = version(table.a);
  for (Seat* seat : {&table.a, &table.b}) {
    seat->ws->send({{"type", "submit-deck"},
                    {"requestId", nextRequestId("submit-deck")},
                    {"expectedRoomVersion", current},
                    {"deck", starterDeckWire(seat == &table.a ? 0 : 1)}});
    current = version(*seat);
    (seat == &table.a ? table.b : table.a).ws->drain();
  }
  for (Seat* seat : {&table.a, &table.b}) {
    seat->ws->send({{"type", "set-ready"},
                    {"requestId", nextRequestId("set-ready")},
                    {"expectedRoomVersion", current},
                    {"ready", true}});
    const auto messages = seat->ws->drain();
    // These messages are absorbed and not dropped, because the second ready starts the match and
    // can bring the first projections.
    table.absorb(*seat, messages);
    current = lastOfType(messages, "room")["room"]["roomVersion"];
  }
  // Ada was last drained before Bo was ready, so what the start of the match sent her is still
  // waiting.
  table.absorb(table.a, table.a.ws->drain());
  return table;
}

class PracticeServerMatch : public ::testing::Test {
 protected:
  RunningServer server;
};

TEST_F(PracticeServerMatch, ASyntheticDemoMatchCanBePlayedToItsEnd) {
  Table table = startMatch(server.port(), "synthetic-demo");
  ASSERT_TRUE(table.projection.contains(table.a.playerId));
  int commands = 0;
  // No card is played; prompts and passes alone must bring the match to its end. If 200 commands
  // are not enough, the phase is still main and the ended check below fails.
  while (table.projection[table.a.playerId]["phase"] == "main" && commands < 200) {
    // A copy, because command() replaces the entries in projection.
    const Json view = table.projection[table.a.playerId];
    expectValidProjection(view, table.a.playerId, false);
    const std::string active = view["activePlayerId"];
    Seat& seat = table.seatOf(active);
    const Json own = table.projection[active];
    // An open prompt has to be answered first, as a pass would be refused with prompt_required.
    // The answer sends back the stateVersion that the prompt came with.
    if (!own["prompt"].is_null()) {
      const auto answer = table.command(seat, {{"type", "respond-to-prompt"},
                                               {"promptId", own["prompt"]["id"]},
                                               {"optionId", "resolve"},
                                               {"stateVersion", own["prompt"]["stateVersion"]}});
      const Json result = lastOfType(answer, "request-result");
      ASSERT_FALSE(result.is_null()) << answer.back().dump();
      // command() has already absorbed the new projection, so the version named in the result must
      // be the one the player now holds.
      EXPECT_EQ(result["appliedVersion"], table.projection[active]["version"]);
    } else {
      table.command(seat, {{"type", "pass"}});
    }
    ++commands;
  }
  const Json last = table.projection[table.b.playerId];
  EXPECT_EQ(last["phase"], "ended");
  EXPECT_FALSE(last["winnerPlayerId"].is_null());
  EXPECT_EQ(last["events"].back()["type"], "game-ended");
  EXPECT_EQ(table.eventSeq[table.a.playerId], table.eventSeq[table.b.playerId]);
  // Clears whatever is still queued, so that the room record read next is the answer to
  // sync-events and not an older one.
  table.a.ws->drain();
  table.a.ws->send({{"type", "sync-events"}, {"requestId", nextRequestId("sync-events")}});
  EXPECT_EQ(lastOfType(table.a.ws->drain(), "room")["room"]["status"], "ended");
}

TEST_F(PracticeServerMatch, CommandsAreCheckedAgainstVersionTurnAndPrompt) {
  Table table = startMatch(server.port(), "synthetic-demo");
  const Json view = table.projection[table.a.playerId];
  ASSERT_EQ(view["activePlayerId"], table.a.playerId);
  const Json prompt = view["prompt"];
  ASSERT_TRUE(prompt.is_object());
  // Takes the three parts separately, so that a case can spoil one and keep the others right.
  auto respond = [&](Json promptId, Json option, Json stateVersion) {
    return Json{
        {"type", "respond-to-prompt"}, {"promptId", promptId}, {"optionId", option}, {"stateVersion", stateVersion}};
  };
  const std::int64_t version = view["version"];
  // Every case but the first names the same version, which works only because a refused command
  // leaves it unchanged. The prompt stays open throughout, yet the last two get invalid_command
  // and not prompt_required: a command's form is checked before the prompt rule, and one extra key
  // is enough to fail it.
  const std::vector<std::tuple<Seat*, Json, std::int64_t, std::string>> cases = {
      {&table.a, {{"type", "pass"}}, version + 1, "stale-version"},
      {&table.b, {{"type", "pass"}}, version, "not_your_turn"},
      {&table.a, {{"type", "pass"}}, version, "prompt_required"},
      {&table.a, respond("prompt-x", "resolve", prompt["stateVersion"]), version, "prompt_not_found"},
      {&table.a, respond(prompt["id"], "maybe", prompt["stateVersion"]), version, "invalid_prompt_answer"},
      {&table.a, respond(prompt["id"], "resolve", 999), version, "prompt_expired"},
      {&table.a, {{"type", "dance"}}, version, "invalid_command"},
      {&table.a, {{"type", "pass"}, {"extra", 1}}, version, "invalid_command"},
  };
  for (const auto& [seat, payload, expected, code] : cases) {
    // nullopt makes command() pick a new id for each case, so none is taken for a resend.
    const auto answer = table.command(*seat, payload, std::nullopt, expected);
    EXPECT_EQ(lastOfType(answer, "error")["code"], code) << payload.dump();
  }

  const Json resolve = respond(prompt["id"], "skip", prompt["stateVersion"]);
  const auto first = table.command(table.a, resolve, "cmd-fixed", version);
  const Json applied = lastOfType(first, "request-result");
  EXPECT_EQ(applied["commandId"], "cmd-fixed");
  EXPECT_FALSE(applied.contains("duplicate"));
  // Same id, payload and version as the first time. The server must return the first result again,
  // marked as a duplicate, and must not refuse it as stale although it names the version from
  // before the first ran.
  const auto again = table.command(table.a, resolve, "cmd-fixed", version);
  const Json duplicate = lastOfType(again, "request-result");
  EXPECT_EQ(duplicate["duplicate"], true);
  EXPECT_EQ(duplicate["appliedVersion"], applied["appliedVersion"]);
  EXPECT_TRUE(lastOfType(again, "projection").is_null()) << "a resend is not executed again";
  // A known id with a different payload is neither carried out nor answered with the old result.
  const auto conflict = table.command(table.a, {{"type", "pass"}}, "cmd-fixed", version);
  EXPECT_EQ(lastOfType(conflict, "error")["code"], "idempotency-conflict");

  // The prompt has been answered, so play-card gets as far as looking for the card. The version
  // comes from Ada's newest projection.
  const auto missing = table.command(table.a, {{"type", "play-card"}, {"instanceId", "nope"}});
  EXPECT_EQ(lastOfType(missing, "error")["code"], "card_not_found");
}

TEST_F(PracticeServerMatch, AFoundationMatchStartsWithActionOptionsAndCanBeConceded) {
  Table table = startMatch(server.port(), "lumenfall-foundation");
  for (Seat* seat : {&table.a, &table.b}) {
    ASSERT_TRUE(table.projection.contains(seat->playerId));
    expectValidProjection(table.projection[seat->playerId], seat->playerId, true);
  }
  const Json mine = table.projection[table.a.playerId];
  const Json theirs = table.projection[table.b.playerId];
  EXPECT_TRUE(mine["prompt"].is_object());
  EXPECT_TRUE(theirs["prompt"].is_null()) << "another player's prompt stays hidden";
  // Bo is told whom the match waits for, though not what was asked.
  EXPECT_EQ(theirs["waitingForPlayerId"], table.a.playerId);
  std::set<std::string> offered;
  for (const auto& action : mine["actionOptions"]["actions"]) offered.insert(action["command"]["type"]);
  // While the prompt is open, neither pass nor play-card is on offer.
  EXPECT_EQ(offered, (std::set<std::string>{"respond-to-prompt", "concede"}));

  // Bo concedes while the match waits for Ada, so conceding is tied neither to the turn nor to the
  // prompt.
  const auto conceded = table.command(table.b, {{"type", "concede"}});
  EXPECT_FALSE(lastOfType(conceded, "request-result").is_null());
  // Ada sent nothing; her projection is new because command() drains the other seat too.
  const Json ended = table.projection[table.a.playerId];
  EXPECT_EQ(ended["phase"], "ended");
  EXPECT_EQ(ended["winnerPlayerId"], table.a.playerId);
  expectValidProjection(ended, table.a.playerId, true);
  EXPECT_EQ(lastOfType(conceded, "room")["room"]["status"], "ended");
  // The pass names the version of the ended projection, so it is refused for the finished game and
  // not as stale.
  const auto late = table.command(table.a, {{"type", "pass"}});
  EXPECT_EQ(lastOfType(late, "error")["code"], "game_ended");
}

TEST_F(PracticeServerMatch, ADuelRoomStartsWithDuelProjectionsInsteadOfFoundationOnes) {
  Table table = startMatch(server.port(), "lumenfall-duel");
  // absorb stores only records of type projection, so an empty map shows that neither seat was
  // sent one while the match started.
  EXPECT_TRUE(table.projection.empty());
  // The messages from the start have been drained already, so sync-events is used to get the
  // current records sent again.
  table.a.ws->send({{"type", "sync-events"}, {"requestId", nextRequestId("sync-events")}});
  const auto synced = table.a.ws->drain();
  EXPECT_EQ(lastOfType(synced, "room")["room"]["status"], "playing");
  EXPECT_FALSE(lastOfType(synced, "owner-deck-confirmation")["deck"].is_null());
  EXPECT_TRUE(lastOfType(synced, "projection").is_null());
  const Json duel = lastOfType(synced, "duel-projection");
  ASSERT_FALSE(duel.is_null());
  EXPECT_EQ(duel["projection"]["viewerPlayerId"], table.a.playerId);
  EXPECT_EQ(duel["projection"]["projectionSchema"], "lumenfall-duel-v3-actions-1");
}

}  // namespace
}  // namespace lumenfall::server::testing
