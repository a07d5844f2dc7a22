// Seeded self-play through the protocol v2 adapter: random commands built only from what each viewer's
// projection offers, with the visibility rules of projections and events checked for both viewers.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "server/v2/v2_adapter.h"
#include "tests/native/server/duel_fixture.h"

namespace lumenfall::server::testing {
namespace {

namespace rules = ::lumenfall::server::duel;

// The check in expectVisibleOnly runs from the projection to this set: a key that is not listed
// fails, while a listed key that is absent goes unreported. A new projection field therefore
// breaks the self-play test until someone has decided that both viewers may see it.
// "actionOptions" is a key that can be absent, as it is once a match has ended.
const std::set<std::string> kProjectionKeys = {"projectionContract",
                                               "protocolVersion",
                                               "rulesetVersion",
                                               "matchId",
                                               "viewerPlayerId",
                                               "stateVersion",
                                               "eventSeq",
                                               "phase",
                                               "turnNumber",
                                               "activePlayerId",
                                               "players",
                                               "zones",
                                               "objects",
                                               "chain",
                                               "priority",
                                               "scoring",
                                               "pendingChoice",
                                               "winnerPlayerId",
                                               "events",
                                               "battlefields",
                                               "combat",
                                               "actionOptions"};

// What a viewer may never see: the other seat's hand and deck, and details of a choice that is not theirs.
void expectVisibleOnly(const Json& projection, const std::string& viewer) {
  for (const auto& [key, value] : projection.items()) EXPECT_TRUE(kProjectionKeys.contains(key)) << key;
  EXPECT_EQ(projection["viewerPlayerId"], viewer);
  EXPECT_EQ(projection["rulesetVersion"], "core-1.5");
  EXPECT_GE(projection["turnNumber"].get<std::int64_t>(), 1);
  std::set<std::string> ids;
  // The insert fails on a repeated id, so an object that shows up in two zones at once is caught
  // here.
  for (const auto& object : projection["objects"]) {
    EXPECT_TRUE(ids.insert(object["objectId"].get<std::string>()).second) << object.dump();
    const std::string zone = object["zone"];
    EXPECT_NE(zone, "deck");
    EXPECT_NE(zone, "rune-deck");
    // A card in hand must both belong to the viewer and be marked owner-only; the check after this
    // block covers owner-only objects in every other zone.
    if (zone == "hand") {
      EXPECT_EQ(object["ownerPlayerId"], viewer);
      EXPECT_EQ(object["visibility"], "owner-only");
    }
    if (object["visibility"] == "owner-only") EXPECT_EQ(object["ownerPlayerId"], viewer);
  }
  // Zones must not carry object lists of their own, which would be a second way for hidden cards
  // to leak past the object checks above.
  for (const auto& zone : projection["zones"]) EXPECT_FALSE(zone.contains("objects"));
  const Json& choice = projection["pendingChoice"];
  // The viewer may learn that the other seat has a choice to make, but neither what it is asked
  // nor what it can pick.
  if (choice["status"] == "pending" && choice["ownerPlayerId"] != viewer) {
    EXPECT_FALSE(choice.contains("options"));
    EXPECT_FALSE(choice.contains("prompt"));
  }
}

// Checks one event as rendered for one viewer. `seq` is the number the event must carry, counted
// from one.
void expectEventFor(const Json& event, const std::string& viewer, std::int64_t seq) {
  EXPECT_EQ(event["contract"], "lumenfall.protocol.v2.event");
  EXPECT_EQ(event["seq"], seq);
  const Json& audience = event["audience"];
  EXPECT_NE(audience["visibility"], "hidden");
  if (audience["visibility"] == "owner-only") EXPECT_EQ(audience["ownerPlayerId"], viewer);
  for (const auto& [key, field] : event["payload"].items()) {
    // A private field is allowed only inside an event that is itself private: its presence in an
    // event for both seats fails even when the viewer owns the field.
    if (field["visibility"] == "owner-only") {
      EXPECT_EQ(field["ownerPlayerId"], viewer) << key;
      EXPECT_EQ(audience["visibility"], "owner-only") << key;
    }
    // A hidden field may still be listed with its visibility, as long as its value is left out.
    if (field["visibility"] == "hidden") EXPECT_FALSE(field.contains("value")) << key;
  }
}

// A random command from what the projection offers this viewer, or nothing when it offers nothing.
std::optional<Json> randomCommand(const Json& p, const std::string& me, std::mt19937_64& random) {
  // Every command starts from the version of the projection it was built on, because applyCommand
  // refuses a command whose version does not match the duel.
  Json command = {{"stateVersion", p["stateVersion"]}};
  // The checks run from the most restrictive situation to the freest: ended, setup, pending
  // choice, combat damage, then ordinary actions. Each of them returns nothing for the seat that
  // is not due, which lets the self-play test demand that exactly one seat has a command.
  if (p["phase"] == "ended") return std::nullopt;
  if (p["phase"] == "setup") {
    if (p["activePlayerId"] != me) return std::nullopt;
    command["type"] = "mulligan";
    // An empty selection is sent for every mulligan, so setup draws nothing from `random`.
    command["selectedObjectIds"] = Json::array();
    return command;
  }
  const Json& choice = p["pendingChoice"];
  if (choice["status"] == "pending") {
    if (choice["ownerPlayerId"] != me) return std::nullopt;
    const Json& options = choice["options"];
    // This needs at least one option, since the remainder by a size of zero is undefined; a
    // pending choice shown to its owner must offer something.
    const Json& option = options[random() % options.size()];
    command["type"] = "choose";
    command["choiceId"] = choice["choiceId"];
    // The choice carries its own version, which replaces the one taken from the projection.
    command["stateVersion"] = choice["stateVersion"];
    // An option that stands for an object is answered with a list holding its reference, any other
    // option with its bare id.
    command["answer"] = option.contains("objectRef") ? Json::array({option["objectRef"]}) : Json(option["id"]);
    return command;
  }
  const Json& combat = p["combat"];
  if (combat.contains("damage")) {
    if (combat["damage"]["expectedPlayerId"] != me) return std::nullopt;
    // Every target of the other side gets 1, the rest goes to the first.
    std::vector<std::string> targets;
    for (const auto& object : p["objects"]) {
      // Units are the objects with might; gear at the battlefield takes no damage.
      if (object.contains("might") && object["location"].value("battlefieldId", "") == combat["battlefieldId"] &&
          object["controllerPlayerId"] != me) {
        targets.push_back(object["objectId"]);
      }
    }
    // Both mights are added, and the assignments below add up to exactly this sum whenever there
    // is a target.
    const std::int64_t budget =
        combat["damage"]["attackerMight"].get<std::int64_t>() + combat["damage"]["defenderMight"].get<std::int64_t>();
    Json assignments = Json::array();
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // With a budget of 5 and three targets the first gets 5 - 3 + 1 = 3 and the others 1 each, 5
      // in total; a single target gets the whole budget. The first amount stays positive only
      // while the budget is at least the number of targets.
      const std::int64_t amount = i == 0 ? budget - static_cast<std::int64_t>(targets.size()) + 1 : 1;
      assignments.push_back({{"unitObjectId", targets[i]}, {"amount", amount}});
    }
    command["type"] = "combat-damage";
    command["combatId"] = combat["combatId"];
    command["assignments"] = assignments;
    return command;
  }
  if (!p.contains("actionOptions")) return std::nullopt;
  const Json& options = p["actionOptions"];
  std::vector<Json> choices;
  for (const auto& play : options["plays"]) {
    // Each candidate is a copy of the base command, so it keeps the state version and no field of
    // one candidate leaks into the next.
    Json c = command;
    c["type"] = "play";
    c["cardObjectId"] = play["cardObjectId"];
    if (play.contains("targetRequirements")) {
      // Only the first requirement is answered, with one random option. The zone entry id travels
      // with the object id, so the target names one particular stay of the object in its zone.
      const Json& targets = play["targetRequirements"][0]["options"];
      const Json& target = targets[random() % targets.size()];
      c["targets"] = Json::array({{{"kind", "object"},
                                   {"objectId", target["objectRef"]["objectId"]},
                                   {"zoneEntryId", target["objectRef"]["zoneEntryId"]}}});
    }
    choices.push_back(std::move(c));
  }
  for (const auto& move : options["moves"]) {
    Json c = command;
    c["type"] = "move";
    c["objectId"] = move["objectId"];
    const Json& to = move["destination"];
    // The two destinations are addressed differently: a base by the player it belongs to, a
    // battlefield by its id under the name "locationId".
    c["to"] = to["kind"] == "base" ? Json{{"zone", "base"}, {"playerId", to["playerId"]}}
                                   : Json{{"zone", "battlefield"}, {"locationId", to["battlefieldId"]}};
    choices.push_back(std::move(c));
  }
  for (const char* type : {"pass", "end-turn"}) {
    // "canPass" may be missing and then counts as not offered.
    const bool offered = std::string(type) == "pass" ? options.value("canPass", false) : options["canEndTurn"] == true;
    if (!offered) continue;
    Json c = command;
    c["type"] = type;
    choices.push_back(std::move(c));
  }
  if (choices.empty()) return std::nullopt;
  // The pick is made over single candidates, not over kinds of action, so a seat with many moves
  // will mostly move.
  return choices[random() % choices.size()];
}

// Plays four seeded matches to the end. At each step both seats are projected and checked, the one
// seat with a command acts, and the adapter must accept it, since it was built only from what the
// projection offered. The commands come from a generator seeded apart from the duel but from the
// same number, so a failing seed can be replayed.
TEST(PracticeV2SelfPlay, RandomMatchesThroughTheV2AdapterKeepTheirSecretsAndEnd) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    rules::PracticeDuel duel("m-v2-" + std::to_string(seed), rules::DuelFixture::starterSeats(), seed);
    std::mt19937_64 random(seed * 31);
    int commands = 0;
    std::int64_t eventsChecked = 0;
    // The cap turns a match that never finishes into a failure of the ended() check below instead
    // of an endless loop.
    while (!duel.ended() && commands < 4000) {
      std::optional<Json> chosen;
      std::size_t actor = 0;
      // The loop goes on after a command is found: the other seat's projection must be checked as
      // well, and it must offer nothing.
      for (std::size_t seat = 0; seat < 2; ++seat) {
        const std::string me = duel.seat(seat).playerId;
        const Json projection = server::v2::projectionFor(duel, seat);
        expectVisibleOnly(projection, me);
        // `eventsChecked` is a count and also the index of the first event not yet checked. The
        // event at index 0 must carry seq 1, hence seq + 1.
        for (auto seq = eventsChecked; seq < duel.eventSeq(); ++seq) {
          expectEventFor(server::v2::eventFor(duel, duel.events()[static_cast<std::size_t>(seq)], seat), me, seq + 1);
        }
        if (auto command = randomCommand(projection, me, random)) {
          ASSERT_FALSE(chosen) << "only one seat acts at a time: " << projection.dump();
          chosen = std::move(command);
          actor = seat;
        }
      }
      // EXPECT failures do not stop a test, so without this a single leak would be reported again
      // at every later step.
      if (::testing::Test::HasFailure()) return;
      // Moved on only after both seats have read the same range; inside the seat loop it would
      // hide the new events from the second seat.
      eventsChecked = duel.eventSeq();
      ASSERT_TRUE(chosen) << "seed " << seed << ": nobody can act";
      (*chosen)["commandId"] = "c-" + std::to_string(commands);
      const auto verdict = server::v2::applyCommand(duel, actor, *chosen);
      ASSERT_TRUE(verdict.accepted) << verdict.rejection << " " << chosen->dump();
      ++commands;
    }
    EXPECT_TRUE(duel.ended()) << "seed " << seed;
    const Json last = server::v2::projectionFor(duel, 0);
    EXPECT_EQ(last["phase"], "ended");
    EXPECT_FALSE(last.contains("actionOptions"));
  }
}

TEST(PracticeV2SelfPlay, AStaleOrUnofferedCommandIsRefusedAndChangesNothing) {
  rules::PracticeDuel duel = rules::DuelFixture::playing();
  const std::int64_t version = duel.stateVersion();
  // Each row pairs a command with the exact text of its refusal. Only the first has a wrong
  // version, one ahead of the duel; the others carry the current one, so they are refused for
  // their content. An unknown card to play and an unknown object to move get different texts.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"type", "end-turn"}, {"stateVersion", version + 1}}, "牌桌状态已更新，请重新选择。"},
      {{{"type", "advance"}, {"stateVersion", version}}, "该操作当前不可用，请按牌桌上提供的操作重试。"},
      {{{"type", "play"}, {"cardObjectId", "nope"}, {"stateVersion", version}},
       "该操作当前不可用，请按牌桌上提供的操作重试。"},
      {{{"type", "move"}, {"objectId", "nope"}, {"stateVersion", version}}, "命令格式无效，请更新客户端后重试。"},
  };
  for (const auto& [command, rejection] : cases) {
    const auto verdict = server::v2::applyCommand(duel, 0, command);
    EXPECT_FALSE(verdict.accepted) << command.dump();
    EXPECT_EQ(verdict.rejection, rejection) << command.dump();
    // The unchanged version is also what keeps the rows that follow valid, since all were built
    // from the version read at the start.
    EXPECT_EQ(duel.stateVersion(), version);
  }
  // The version read before the refusals is still accepted.
  EXPECT_TRUE(server::v2::applyCommand(duel, 0, {{"type", "end-turn"}, {"stateVersion", version}}).accepted);
  // The version is read again because the end-turn has been applied in between.
  EXPECT_TRUE(server::v2::applyCommand(duel, 1, {{"type", "concede"}, {"stateVersion", duel.stateVersion()}}).accepted);
  EXPECT_EQ(duel.winner(), std::optional<std::size_t>(0));
}

TEST(PracticeV2SelfPlay, RunesFillThePoolInTheMainPhaseBeforeAnyPlay) {
  rules::PracticeDuel duel = rules::DuelFixture::playing();
  rules::DuelFixture::rune(duel, 0, "ember-rune");
  rules::DuelFixture::rune(duel, 0, "ember-rune");
  // The ids are copied before any command runs, because taking power from a rune removes it from
  // this list and shifts the indexes.
  const std::string first = duel.seat(0).runes[0].uid;
  const std::string second = duel.seat(0).runes[1].uid;
  // The zone entry defaults to 0, which the fixture's runes match; the state version is read at
  // each call, so a refusal never comes from an outdated one.
  const auto send = [&](std::size_t seat, const char* type, const std::string& rune, int entry = 0) {
    return server::v2::applyCommand(
        duel, seat,
        {{"type", type}, {"runeObjectId", rune}, {"zoneEntryId", entry}, {"stateVersion", duel.stateVersion()}});
  };
  EXPECT_TRUE(send(0, "rune-energy", first).accepted);
  EXPECT_EQ(duel.seat(0).pool.energy, 1);
  EXPECT_FALSE(duel.seat(0).runes[0].readied);
  // An exhausted rune gives no more energy; the other seat cannot touch runes on this turn.
  EXPECT_EQ(send(0, "rune-energy", first).rejection, "该操作当前不可用，请按牌桌上提供的操作重试。");
  // The second rune is still ready, so the refusal here is due to the seat and not to the rune.
  EXPECT_EQ(send(1, "rune-energy", second).rejection, "该操作当前不可用，请按牌桌上提供的操作重试。");
  // The state version is current but the zone entry is not, and that is answered with the same
  // text as a stale table. The rune is not spent, as the next command shows.
  EXPECT_EQ(send(0, "rune-power", second, 3).rejection, "牌桌状态已更新，请重新选择。");
  EXPECT_TRUE(send(0, "rune-power", second).accepted);
  // Summed over every entry, so the test does not depend on which one the rune feeds.
  std::int64_t power = 0;
  for (const auto amount : duel.seat(0).pool.power) power += amount;
  EXPECT_EQ(power, 1);
  // Energy leaves the exhausted rune in place, while power takes the rune away: two runes become
  // one.
  EXPECT_EQ(duel.seat(0).runes.size(), 1U);
}

}  // namespace
}  // namespace lumenfall::server::testing
