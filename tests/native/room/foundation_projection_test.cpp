// Foundation and synthetic-demo projections: one valid fixture of each form and mutations that each
// break one rule.
#include <gtest/gtest.h>

#include <functional>

#include "client/room/client_messages.h"
#include "client/room/foundation_records.h"
#include "client/room/server_messages.h"

namespace lumenfall::room {
namespace {

using core::Json;

// One mutation and its expected outcome. The name is printed when the expectation fails, and
// change edits a copy of the fixture in place.
struct Case {
  const char* name;
  std::function<void(Json&)> change;
  bool accepted;
};

// Checks the untouched fixture first, because a fixture that is already refused would make the
// rejection cases pass for the wrong reason. ASSERT_TRUE leaves just this function, so no case
// runs after a bad fixture.
void expectCases(const Json& fixture, const std::vector<Case>& cases) {
  ASSERT_TRUE(readFoundationProjection(fixture).has_value()) << "fixture must be valid";
  for (const auto& c : cases) {
    // A fresh copy for each case keeps mutations from adding up, so cases can be reordered or
    // removed freely.
    Json projection = fixture;
    c.change(projection);
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the dump shows
    // the exact JSON that was read.
    EXPECT_EQ(readFoundationProjection(projection).has_value(), c.accepted) << c.name << ": " << projection.dump();
  }
}

// The cases address this by position, so keep the order of players and events. The numbers depend
// on each other: the last event has seq 3, equal to eventSeq, and its turn 2 equals turnNumber.
// p1's hand is shown with two cards and handCount 2, while p2's is hidden, with an empty list
// beside handCount 4.
const Json kDemo = Json::parse(R"({
  "version": 5, "eventSeq": 3, "phase": "main", "turnNumber": 2, "activePlayerId": "p1",
  "winnerPlayerId": null, "prompt": null, "waitingForPlayerId": null,
  "players": [
    {"id": "p1", "name": "阿尔", "handCount": 2, "hand": [{"instanceId": "h1", "cardId": "ember-001"},
                                                      {"instanceId": "h2", "cardId": "tide-004"}],
     "life": 20, "mana": 3},
    {"id": "p2", "name": "贝拉", "handCount": 4, "hand": [], "life": 18, "mana": 2}
  ],
  "events": [
    {"type": "game-started", "seq": 1, "turnNumber": 1, "activePlayerId": "p1", "playerIds": ["p1", "p2"]},
    {"type": "turn-started", "seq": 2, "turnNumber": 2, "activePlayerId": "p1", "playerId": "p1", "mana": 3},
    {"type": "damage-dealt", "seq": 3, "turnNumber": 2, "activePlayerId": "p1", "sourceCardId": "ember-001",
     "sourcePlayerId": "p1", "targetPlayerId": "p2", "amount": 2}
  ]
})");

// Returns a new value on each call, so callers may take pieces of it or change it. Its parts refer
// to each other: hand cards h1 and h2 reappear as hand objects, u1 is a target of play-h1,
// stateVersion matches version 7, and zoneCounts.hand matches handCount for both players. Cases
// use positions: objects are h1, h2, u1 and actions are pass, play-h1, concede.
Json foundationFixture() {
  return Json::parse(R"({
  "version": 7, "eventSeq": 1, "phase": "main", "turnNumber": 1, "activePlayerId": "p1",
  "winnerPlayerId": null, "prompt": null, "waitingForPlayerId": null,
  "projectionSchema": "lumenfall.projection.v1", "rulesetId": "lumenfall-foundation",
  "priority": {"playerId": "p1"},
  "players": [
    {"id": "p1", "name": "阿尔", "handCount": 2,
     "hand": [{"instanceId": "h1", "cardId": "c-spark"}, {"instanceId": "h2", "cardId": "c-stone"}],
     "score": 0, "energy": 2, "power": {"Ember": 1, "any": 0}, "zoneCounts": {"hand": 2, "deck": 30},
     "playableInstanceIds": ["h1"]},
    {"id": "p2", "name": "贝拉", "handCount": 3, "hand": [], "score": 1, "energy": 0, "power": {},
     "zoneCounts": {"hand": 3}, "playableInstanceIds": []}
  ],
  "objects": [
    {"objectId": "h1", "cardId": "c-spark", "zone": "hand", "controllerId": "p1", "ownerPlayerId": "p1", "faceUp": true},
    {"objectId": "h2", "cardId": "c-stone", "zone": "hand", "controllerId": "p1", "ownerPlayerId": "p1", "faceUp": true},
    {"objectId": "u1", "cardId": "c-unit", "zone": "battlefield", "controllerId": "p2", "ownerPlayerId": "p2",
     "faceUp": true, "counters": {"shield": 1}, "damage": 1}
  ],
  "events": [{"type": "game-started", "seq": 1, "turnNumber": 1, "activePlayerId": "p1", "playerIds": ["p1", "p2"]}],
  "actionOptions": {
    "contract": "lumenfall.action-options.v1", "stateVersion": 7, "viewerPlayerId": "p1",
    "actions": [
      {"id": "pass", "command": {"type": "pass"}, "targetPolicy": {"minTargets": 0, "maxTargets": 0, "options": []},
       "enabled": true},
      {"id": "play-h1", "command": {"type": "play-card", "instanceId": "h1"},
       "targetPolicy": {"minTargets": 1, "maxTargets": 1, "options": [{"kind": "object", "objectId": "u1"},
                                                                      {"kind": "player", "playerId": "p2"}]},
       "enabled": true},
      {"id": "concede", "command": {"type": "concede"}, "targetPolicy": {"minTargets": 0, "maxTargets": 0, "options": []},
       "enabled": false, "blockedReason": "对局尚未开始"}
    ]
  }
})");
}

// Turns a projection shaped like foundationFixture into one waiting for p1's answer. It takes its
// argument by value, so the caller's projection changes only if the result is assigned back. Apply
// it once per projection, since it expects concede at action index 2 and leaves a list of just
// two: concede at 0 and answer-a at 1.
Json openPrompt(Json projection) {
  projection["waitingForPlayerId"] = "p1";
  // The prompt's stateVersion repeats the fixture's version 7, and the answer added below carries
  // the same number, prompt id and one of the two option ids.
  projection["prompt"] = Json::parse(R"({"id": "pr1", "ownerPlayerId": "p1", "playerId": "p1", "stateVersion": 7,
    "status": "pending", "taskId": "t1", "reason": "choose-mode", "optional": false,
    "options": [{"id": "a", "label": "甲"}, {"id": "b", "label": "乙"}]})");
  // Nothing but the prompt answer (and conceding) is possible now.
  auto& actions = projection["actionOptions"]["actions"];
  // The new array copies concede before the old list is overwritten, so reading from actions while
  // assigning to it works.
  actions = Json::array({actions[2]});
  actions.push_back(Json::parse(R"({"id": "answer-a", "command": {"type": "respond-to-prompt", "promptId": "pr1",
    "optionId": "a", "stateVersion": 7}, "targetPolicy": {"minTargets": 0, "maxTargets": 0, "options": []},
    "enabled": true})"));
  return projection;
}

// Each shown hand must agree with its count: p1 shows two cards, so a handCount of 1 or 3 is
// refused, yet p2's 4 with an empty list is valid. A turn-started event needs exactly one of mana
// and energy, which is why both adding energy and removing mana fail.
TEST(FoundationProjectionTest, SyntheticDemoForm) {
  expectCases(
      kDemo,
      {
          {"both hands shown",
           [](Json& p) {
             p["players"][1]["hand"] = Json::array({{{"instanceId", "x"}, {"cardId", "y"}}});
             // The count follows the new one-card hand, so a count mismatch cannot be what causes
             // the refusal; p1's hand is still shown as well.
             p["players"][1]["handCount"] = 1;
           },
           false},
          {"score in demo", [](Json& p) { p["players"][0]["score"] = 1; }, false},
          {"missing mana", [](Json& p) { p["players"][1].erase("mana"); }, false},
          {"hand count below hand", [](Json& p) { p["players"][0]["handCount"] = 1; }, false},
          {"shown hand count above hand", [](Json& p) { p["players"][0]["handCount"] = 3; }, false},
          {"same player ids", [](Json& p) { p["players"][1]["id"] = "p1"; }, false},
          {"active player unknown", [](Json& p) { p["activePlayerId"] = "p9"; }, false},
          {"winner known",
           [](Json& p) {
             // The fixture has no winner, so phase and winner change together to form a finished
             // game that is still valid.
             p["phase"] = "ended";
             p["winnerPlayerId"] = "p2";
           },
           true},
          {"winner unknown", [](Json& p) { p["winnerPlayerId"] = "p9"; }, false},
          {"three players", [](Json& p) { p["players"].push_back(p["players"][1]); }, false},
          {"event beyond eventSeq", [](Json& p) { p["eventSeq"] = 2; }, false},
          {"event turn above projection", [](Json& p) { p["events"][2]["turnNumber"] = 3; }, false},
          {"turn-started with both", [](Json& p) { p["events"][1]["energy"] = 1; }, false},
          {"turn-started with neither", [](Json& p) { p["events"][1].erase("mana"); }, false},
          {"damage of zero", [](Json& p) { p["events"][2]["amount"] = 0; }, false},
          {"unknown event", [](Json& p) { p["events"][2]["type"] = "card-drawn"; }, false},
          {"action options in demo", [](Json& p) { p["actionOptions"] = foundationFixture()["actionOptions"]; }, false},
          {"prompt owner not waiting", [](Json& p) { p["prompt"] = openPrompt(foundationFixture())["prompt"]; }, false},
          {"phase other", [](Json& p) { p["phase"] = "combat"; }, false},
          {"turn number 0", [](Json& p) { p["turnNumber"] = 0; }, false},
      });
}

// Positions refer to the fixture, or to openPrompt's shorter action list where a case calls it
// first. Numeric cases step just outside a limit: play-h1 offers two target options, so maxTargets
// 3 is too many, and minTargets 2 exceeds its maxTargets of 1. Likewise p2's zoneCounts.hand of 2
// disagrees with handCount 3.
TEST(FoundationProjectionTest, FoundationForm) {
  expectCases(
      foundationFixture(),
      {
          {"life in foundation", [](Json& p) { p["players"][0]["life"] = 20; }, false},
          {"three hand objects for two cards", [](Json& p) { p["objects"][2]["zone"] = "hand"; }, false},
          {"hand object of another card", [](Json& p) { p["objects"][0]["cardId"] = "c-other"; }, false},
          {"board object reusing a hand id",
           [](Json& p) {
             // Rename before erasing: erase(1) moves u1 from index 2 to 1. Removing the h2 object
             // keeps ids within objects distinct, so the clash is with the card h2 in p1's hand
             // rather than between two objects.
             p["objects"][2]["objectId"] = "h2";
             p["objects"].erase(1);
           },
           false},
          {"duplicate object ids", [](Json& p) { p["objects"][1]["objectId"] = "h1"; }, false},
          {"object in deck", [](Json& p) { p["objects"][2]["zone"] = "deck"; }, false},
          {"face-down object", [](Json& p) { p["objects"][2]["faceUp"] = false; }, false},
          {"zone count of unknown zone", [](Json& p) { p["players"][1]["zoneCounts"]["graveyard"] = 1; }, false},
          {"zone hand differs", [](Json& p) { p["players"][1]["zoneCounts"]["hand"] = 2; }, false},
          {"playable not in hand", [](Json& p) { p["players"][0]["playableInstanceIds"] = {"h9"}; }, false},
          {"priority unknown", [](Json& p) { p["priority"]["playerId"] = "p9"; }, false},
          {"wrong schema", [](Json& p) { p["projectionSchema"] = "lumenfall.projection.v2"; }, false},
          {"missing ruleset", [](Json& p) { p.erase("rulesetId"); }, false},
          {"no action options", [](Json& p) { p.erase("actionOptions"); }, true},
          {"options of another version", [](Json& p) { p["actionOptions"]["stateVersion"] = 6; }, false},
          {"disabled without reason", [](Json& p) { p["actionOptions"]["actions"][2].erase("blockedReason"); }, false},
          {"enabled with reason", [](Json& p) { p["actionOptions"]["actions"][0]["blockedReason"] = "x"; }, false},
          {"duplicate action ids", [](Json& p) { p["actionOptions"]["actions"][1]["id"] = "pass"; }, false},
          {"pass while prompt open",
           [](Json& p) {
             p = openPrompt(p);
             // openPrompt has dropped pass, so it is taken from a new fixture. Its content is
             // acceptable when no prompt is open.
             p["actionOptions"]["actions"].push_back(foundationFixture()["actionOptions"]["actions"][0]);
           },
           false},
          {"prompt answer", [](Json& p) { p = openPrompt(p); }, true},
          {"answer with other version",
           [](Json& p) {
             p = openPrompt(p);
             // Index 1 is answer-a after openPrompt. Its version 6 no longer matches the prompt's
             // 7.
             p["actionOptions"]["actions"][1]["command"]["stateVersion"] = 6;
           },
           false},
          {"answer unknown option",
           [](Json& p) {
             p = openPrompt(p);
             // The prompt offers a and b, so z names no option.
             p["actionOptions"]["actions"][1]["command"]["optionId"] = "z";
           },
           false},
          {"judge prompt enabled",
           [](Json& p) {
             p = openPrompt(p);
             // Only the reason differs from the accepted prompt answer case, so the refusal comes
             // from the answer still being enabled under this reason.
             p["prompt"]["reason"] = "judge-required";
           },
           false},
          {"judge prompt disabled",
           [](Json& p) {
             p = openPrompt(p);
             p["prompt"]["reason"] = "judge-required";
             // The same prompt is accepted once its answer is disabled, so the answer may be
             // listed but not offered. blockedReason has to be set too, because a disabled action
             // without one is refused.
             p["actionOptions"]["actions"][1]["enabled"] = false;
             p["actionOptions"]["actions"][1]["blockedReason"] = "等待裁判";
           },
           true},
          {"play not playable", [](Json& p) { p["actionOptions"]["actions"][1]["command"]["instanceId"] = "h2"; },
           false},
          {"play with targets in command",
           [](Json& p) { p["actionOptions"]["actions"][1]["command"]["targets"] = Json::array(); }, false},
          {"target in hand",
           [](Json& p) { p["actionOptions"]["actions"][1]["targetPolicy"]["options"][0]["objectId"] = "h2"; }, false},
          {"target named twice",
           [](Json& p) {
             // Overwriting the second option keeps the list at two entries, so the minimum and
             // maximum of 1 still fit and the repeated u1 is what breaks.
             p["actionOptions"]["actions"][1]["targetPolicy"]["options"][1] =
                 p["actionOptions"]["actions"][1]["targetPolicy"]["options"][0];
           },
           false},
          {"min above max", [](Json& p) { p["actionOptions"]["actions"][1]["targetPolicy"]["minTargets"] = 2; }, false},
          {"max above options", [](Json& p) { p["actionOptions"]["actions"][1]["targetPolicy"]["maxTargets"] = 3; },
           false},
          {"pass with targets",
           [](Json& p) {
             // The copied policy is valid for play-h1, with one target out of two options. It is
             // wrong here because pass takes no targets.
             p["actionOptions"]["actions"][0]["targetPolicy"] = p["actionOptions"]["actions"][1]["targetPolicy"];
           },
           false},
          {"opponent hand visible to options", [](Json& p) { p["players"][1]["playableInstanceIds"] = {"x"}; }, false},
          {"actions after the end",
           [](Json& p) {
             // An ended phase with a known winner is valid in the demo form, but this projection
             // still lists enabled actions.
             p["phase"] = "ended";
             p["winnerPlayerId"] = "p1";
           },
           false},
          {"no viewer while a hand is shown",
           [](Json& p) {
             p["actionOptions"]["viewerPlayerId"] = nullptr;
             // The list is emptied so that no action can cause the refusal. What remains is p1's
             // visible hand with no viewer to whom it belongs.
             p["actionOptions"]["actions"] = Json::array();
           },
           false},
          {"pass when not priority holder",
           [](Json& p) {
             // p1 is still the viewer but p2 now holds priority. Removing play-h1 leaves pass as
             // the one enabled action, since concede is disabled in the fixture.
             p["priority"]["playerId"] = "p2";
             p["actionOptions"]["actions"].erase(1);
           },
           false},
      });
}

TEST(FoundationProjectionTest, MessagesCarryingProjectionsAndEvents) {
  const Json projection = {{"type", "projection"}, {"roomId", "r1"}, {"projection", kDemo}};
  EXPECT_TRUE(readServerMessage(projection).ok());
  Json broken = projection;
  // The envelope stays intact and the fault sits inside the projection, a score in the demo form,
  // so this shows that the message reader applies the projection rules to nested data.
  broken["projection"]["players"][0]["score"] = 1;
  EXPECT_EQ(readServerMessage(broken).error(), core::ReadProblem::Unrecognised);

  // The events continue from the cursor: afterEventSeq 1 is followed by seq 2 and 3, and
  // nextEventSeq is the last of them.
  Json events = {{"type", "events"},   {"roomId", "r1"},
                 {"afterEventSeq", 1}, {"nextEventSeq", 3},
                 {"version", 5},       {"events", Json::array({kDemo["events"][1], kDemo["events"][2]})}};
  EXPECT_TRUE(readServerMessage(events).ok());
  // With the cursor at 2, the first event, seq 2, is no longer after it.
  events["afterEventSeq"] = 2;
  EXPECT_EQ(readServerMessage(events).error(), core::ReadProblem::Unrecognised);
}

// Reading and writing back must give an equal JSON value for each command type. Here play-card
// carries its targets, whereas the command inside an action option may not.
TEST(FoundationCommandTest, CommandsRoundTripAndTargetListsAreChecked) {
  const Json commands[] = {
      Json::parse(R"({"type":"pass"})"),
      Json::parse(R"({"type":"concede"})"),
      Json::parse(
          R"({"type":"play-card","instanceId":"h1","targets":[{"kind":"object","objectId":"u1"},{"kind":"player","playerId":"p2"}]})"),
      Json::parse(R"({"type":"respond-to-prompt","promptId":"pr1","optionId":"a","stateVersion":7})"),
  };
  for (const auto& command : commands) {
    const auto read = readFoundationCommand(command);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(read) << command.dump();
    EXPECT_EQ(toJson(*read), command);
  }
  // An unexpected key makes the whole command unreadable instead of being ignored.
  EXPECT_FALSE(readFoundationCommand(Json::parse(R"({"type":"pass","now":true})")));
  EXPECT_FALSE(readFoundationCommand(Json::parse(
      R"({"type":"play-card","instanceId":"h1","targets":[{"kind":"object","objectId":"u1"},{"kind":"object","objectId":"u1"}]})")));
  // Builds 33 distinct targets, o0 to o32, so the duplicate rule plays no part. The same list
  // fails at a limit of 32 and passes at 512, which shows that the limit comes from the caller.
  Json many = Json::array();
  for (int i = 0; i < 33; ++i) many.push_back({{"kind", "object"}, {"objectId", "o" + std::to_string(i)}});
  EXPECT_FALSE(readTargetList(many, 32));
  EXPECT_TRUE(readTargetList(many, 512));
}

// These checks compare whole serialised strings, so field order and omitted fields count as well
// as values.
TEST(ClientMessagesTest, FieldsInOrderAndOneRequestCounterForTheRun) {
  RequestIds ids;
  // The number is shared across prefixes: create takes 1, chat-send takes 2, and the next create
  // further down gets 3 rather than 2.
  EXPECT_EQ(ids.next("create"), "create-1");
  EXPECT_EQ(ids.next("chat-send"), "chat-send-2");

  // The nullopt field is left out of the frame entirely rather than written as null.
  EXPECT_EQ(serialiseFrame(helloMessage(HelloResume{"r1", "tok", std::nullopt, 4})),
            R"({"type":"hello","protocolVersion":"0.2.1","roomId":"r1","resumeToken":"tok","afterRoomEventSeq":4})");
  EXPECT_EQ(
      serialiseFrame(createRoomMessage(ids.next("create"), "阿尔", "lumenfall-duel", EventRegion{"CN", "2026-12-16"})),
      R"({"type":"create-room","requestId":"create-3","playerName":"阿尔","rulesetId":"lumenfall-duel","constructedRegion":{"regionCode":"CN","eventDate":"2026-12-16"}})");
  // An empty command object is still sent, as {}. The id command-4 is a literal and does not
  // advance ids.
  EXPECT_EQ(
      serialiseFrame(duelCommandMessage("duel-command-v3-actions-1", "command-4", "c1", 9, Json::object())),
      R"({"type":"duel-command","commandProfile":"duel-command-v3-actions-1","requestId":"command-4","commandId":"c1","expectedVersion":9,"command":{}})");
  // Again the missing cursor disappears, and the 2 lands in afterRoomEventSeq.
  EXPECT_EQ(serialiseFrame(syncEventsMessage("sync-events-5", std::nullopt, 2)),
            R"({"type":"sync-events","requestId":"sync-events-5","afterRoomEventSeq":2})");
}

// A bad quantity and a bad shape are handled differently: an entry with an unusable quantity is
// dropped and the deck still goes out, while a malformed zone or entry refuses the whole deck.
TEST(ClientMessagesTest, DeckWireFormKeepsZoneOrderAndRefusesMalformedDecks) {
  // The sideboard comes first here but mainDeck comes first in the frame, so the output order does
  // not follow the input. Quantities 0 and 1.5 drop cards b and c, 2.0 is written as 2, and the
  // empty runes zone is omitted.
  const Json deck = Json::parse(R"({"sideboard":[{"cardId":"s1","quantity":1}],
    "mainDeck":[{"cardId":"a","quantity":3},{"cardId":"b","quantity":0},{"cardId":"c","quantity":1.5},{"cardId":"d","quantity":2.0}],
    "runes":[]})");
  const auto message = submitDeckMessage("submit-deck-1", 4, deck);
  ASSERT_TRUE(message);
  EXPECT_EQ(
      serialiseFrame(*message),
      R"({"type":"submit-deck","requestId":"submit-deck-1","expectedRoomVersion":4,"deck":{"mainDeck":[{"cardId":"a","quantity":3},{"cardId":"d","quantity":2}],"sideboard":[{"cardId":"s1","quantity":1}]}})");
  // Here the zone is an object instead of a list; the last check below puts a bare number where an
  // entry should be.
  EXPECT_FALSE(submitDeckMessage("x", 1, Json::parse(R"({"mainDeck":{"a":1}})")));
  EXPECT_FALSE(submitDeckMessage("x", 1, Json::parse(R"({"mainDeck":[{"cardId":"","quantity":1}]})")));
  EXPECT_FALSE(submitDeckMessage("x", 1, Json::parse(R"({"mainDeck":[7]})")));
}

}  // namespace
}  // namespace lumenfall::room
