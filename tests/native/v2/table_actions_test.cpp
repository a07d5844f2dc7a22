// What the v2 table offers for a projection and the commands its controls build.
#include "client/v2/table_actions.h"

#include <gtest/gtest.h>

#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2 {
namespace {

using testing::baseProjection;
using testing::Edit;
using testing::set;

// Checks the pure functions behind the v2 table: they read a projection and return what the player
// may do, or build the command for a control. Each test edits a copy of the shared base
// projection, calls the functions directly and compares the results, mostly through tables of
// cases. No session or socket takes part; where a snapshot is needed, this helper wraps a
// projection as a connected one. Builders answer nullopt for input that fits no offer, and the
// tests cover that refusal as closely as the accepted form.
V2SessionSnapshot snapshotOf(Json projection, std::vector<std::string> pending = {}) {
  V2SessionSnapshot snapshot;
  snapshot.state.projection = std::make_shared<const Json>(std::move(projection));
  snapshot.state.connectionStatus = V2ConnectionStatus::Connected;
  snapshot.pendingCommandIds = std::move(pending);
  return snapshot;
}

// The base projection comes with a pending choice, which blocks plays, passing and ending the
// turn. Tests of anything else must clear it first.
Json noChoice(Json projection) {
  projection["pendingChoice"] = {{"status", "none"}};
  return projection;
}

TEST(V2TableActions, ConditionsFollowTheProjection) {
  struct Case {
    const char* what;
    Edit edit;
    // Ids of commands still without a receipt. One is enough to switch off play, pass and end
    // turn, but the damage duty stays because it is read from the combat.
    std::vector<std::string> pending;
    bool canPlay, canPass, canEndTurn, damageDuty, exchangeOpen;
  };
  const Edit none = [](Json&) {};
  const std::vector<Case> cases = {
      {"free main phase", none, {}, true, true, true, true, false},
      {"a command pending", none, {"cmd-1"}, false, false, false, true, false},
      {"no priority: canPass still offered", set("/priority/playerId", "p2"), {}, false, true, true, true, false},
      {"a winner stops everything", set("/winnerPlayerId", "p2"), {}, false, false, false, true, false},
      {"setup with the viewer's select-objects choice",
       [](Json& p) {
         // A choice made during setup, owned by the viewer p1 and of kind select-objects, is what
         // opens the exchange. It also blocks the three ordinary actions.
         p["phase"] = "setup";
         p["pendingChoice"] = {{"status", "pending"},
                               {"choiceId", "m"},
                               {"ownerPlayerId", "p1"},
                               {"stateVersion", 7},
                               {"kind", "select-objects"}};
       },
       {},
       false,
       false,
       false,
       true,
       true},
      {"damage owed by the opponent", set("/combat/damage/expectedPlayerId", "p2"), {}, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    Json projection = noChoice(baseProjection());
    // Runs after noChoice(), so the setup case can put its own choice in place. The other way
    // round it would be wiped.
    c.edit(projection);
    const auto conditions = tableConditions(snapshotOf(projection, c.pending));
    EXPECT_EQ(conditions.canPlay, c.canPlay) << c.what;
    EXPECT_EQ(conditions.canPass, c.canPass) << c.what;
    EXPECT_EQ(conditions.canEndTurn, c.canEndTurn) << c.what;
    EXPECT_EQ(conditions.damageDuty, c.damageDuty) << c.what;
    EXPECT_EQ(conditions.exchangeOpen, c.exchangeOpen) << c.what;
  }
  // A pending choice blocks plays, passing and ending the turn.
  const auto withChoice = tableConditions(snapshotOf(baseProjection()));
  EXPECT_FALSE(withChoice.canPlay);
  EXPECT_FALSE(withChoice.canPass);
  EXPECT_FALSE(withChoice.canEndTurn);
}

Json playsProjection(Json plays) {
  Json projection = noChoice(baseProjection());
  projection["actionOptions"]["plays"] = std::move(plays);
  return projection;
}

// One requirement that takes exactly one target from two candidates. Each candidate is named by
// object id and zone entry id together.
const Json kTwoTargets = Json::parse(R"([{"id": "t-1", "label": "目标", "kind": "object", "min": 1, "max": 1,
  "options": [{"id": "o-unit-1", "label": "潮汐卫士", "objectRef": {"objectId": "o-unit-1", "zoneEntryId": 2}},
              {"id": "o-rune-1", "label": "符文", "objectRef": {"objectId": "o-rune-1", "zoneEntryId": 1}}]}])");

TEST(V2TableActions, PlayCommandsMatchAnOfferedPlay) {
  const Json bf1 = {{"kind", "battlefield"}, {"battlefieldId", "bf-1"}};
  const Json bf2 = {{"kind", "battlefield"}, {"battlefieldId", "bf-2"}};
  // The order matters below, where plays are compared by index: 0 goes to bf-1 and needs a target,
  // 1 goes to bf-2 without one, and 2 is the spell that requires no destination.
  const Json projection = playsProjection(Json::array({
      {{"cardObjectId", "o-hand-1"}, {"destination", bf1}, {"targetRequirements", kTwoTargets}},
      {{"cardObjectId", "o-hand-1"}, {"destination", bf2}},
      {{"cardObjectId", "o-spell"}, {"destination", bf1}, {"requiresDestination", false}},
  }));
  using K = V2Destination::Kind;
  const V2Destination toBf1{K::Battlefield, "bf-1"};
  const V2Destination toBf2{K::Battlefield, "bf-2"};
  struct Case {
    const char* what;
    std::string card;
    std::optional<V2Destination> destination;
    std::vector<V2PlayTarget> targets;
    // nullopt means that no command may be built from this input.
    std::optional<Json> command;
  };
  // A command is built only when card, destination and targets all fit one offered play. The stale
  // case names o-unit-1 with zone entry 3 while the offer holds 2, so it is refused although the
  // object id matches. The spell's offer does list bf-1, but since it requires no destination the
  // command leaves that out.
  const std::vector<Case> cases = {
      {"target matched", "o-hand-1", toBf1, {{"o-unit-1", 2}}, Json::parse(R"({"type": "play",
        "cardObjectId": "o-hand-1", "destination": {"kind": "battlefield", "battlefieldId": "bf-1"},
        "targets": [{"kind": "object", "objectId": "o-unit-1", "zoneEntryId": 2}]})")},
      {"too few targets", "o-hand-1", toBf1, {}, std::nullopt},
      {"two targets for max 1", "o-hand-1", toBf1, {{"o-unit-1", 2}, {"o-rune-1", 1}}, std::nullopt},
      {"a stale zone entry", "o-hand-1", toBf1, {{"o-unit-1", 3}}, std::nullopt},
      {"the other battlefield takes no targets", "o-hand-1", toBf2, {}, Json::parse(R"({"type": "play",
        "cardObjectId": "o-hand-1", "destination": {"kind": "battlefield", "battlefieldId": "bf-2"}})")},
      {"no play at that destination", "o-hand-1", V2Destination{K::Base, "p1"}, {}, std::nullopt},
      {"a play without destination sends none",
       "o-spell",
       std::nullopt,
       {},
       Json::parse(R"({"type": "play", "cardObjectId": "o-spell"})")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildPlayCommand(projection, c.card, c.destination, c.targets), c.command) << c.what;
  }
  // Two battlefields give two placements and no play until one is chosen; one alone is used directly.
  const auto groups = placementGroups(projection, "o-hand-1");
  ASSERT_EQ(groups.size(), 2u);
  // A placement key is the destination kind, a colon and the id, and the same text is passed to
  // playToUse() as the chosen placement.
  EXPECT_EQ(groups[1].key, "battlefield:bf-2");
  EXPECT_EQ(playToUse(projection, "o-hand-1", ""), nullptr);
  // Compares addresses: the result points into the projection passed in and is valid only as long
  // as that projection is.
  EXPECT_EQ(playToUse(projection, "o-hand-1", "battlefield:bf-2"), &projection["actionOptions"]["plays"][1]);
  const Json single = playsProjection(Json::array({{{"cardObjectId", "c"}, {"destination", bf2}}}));
  EXPECT_EQ(playToUse(single, "c", ""), &single["actionOptions"]["plays"][0]);
}

TEST(V2TableActions, DamageAssignmentsMustSumToTheMight) {
  Json projection = noChoice(baseProjection());
  // A second unit of the opponent at bf-1, entered both as an object and as an occupant of the
  // battlefield so that the two lists agree.
  projection["objects"].push_back(Json::parse(R"({"objectId": "o-unit-2", "zone": "battlefield",
    "ownerPlayerId": "p2", "faceDown": false, "visibility": "public", "might": 2,
    "location": {"kind": "battlefield", "battlefieldId": "bf-1"}})"));
  projection["battlefields"][0]["occupantObjectIds"].push_back("o-unit-2");
  const auto targets = damageTargets(projection);
  ASSERT_EQ(targets.size(), 2u);
  const auto might = mightToAssign(projection);
  ASSERT_EQ(might, 3);
  struct Case {
    std::vector<std::string> amounts;
    bool valid;
  };
  // The might is 3. Amounts 1 and 2 add up and pass; 1 and 1 fall short. 3 and 0 add up as well
  // but are refused, so the sum alone is not enough. An empty text, a leading zero and fractions
  // are refused as well, even where the numbers would come to 3.
  const std::vector<Case> cases = {{{"1", "2"}, true}, {{"3", "0"}, false},  {{"1", "1"}, false},
                                   {{"", "3"}, false}, {{"01", "2"}, false}, {{"1.5", "1.5"}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(damageAssignment("cb-1", might, targets, c.amounts).has_value(), c.valid) << c.amounts[0];
  }
  const auto assignment = damageAssignment("cb-1", might, targets, {"1", "2"});
  // Amounts are paired with targets by position, so the second text, "2", belongs to the second
  // target, o-unit-2.
  EXPECT_EQ(combatDamageCommand("cb-1", *assignment)["assignments"][1],
            Json::parse(R"({"unitObjectId": "o-unit-2", "amount": 2})"));
  // The same valid amounts without a combat id give no assignment.
  EXPECT_FALSE(damageAssignment("", might, targets, {"1", "2"}));
}

TEST(V2TableActions, MoversAndDestinationsComeFromMoveOptions) {
  Json projection = noChoice(baseProjection());
  projection["objects"].push_back(Json::parse(R"({"objectId": "mine", "zone": "base", "ownerPlayerId": "p1",
    "faceDown": false, "visibility": "public", "name": "斥候"})"));
  // Two offers, one for the viewer's own unit and one for the opponent's. Only the first may lead
  // to a mover.
  projection["actionOptions"]["moves"] = Json::parse(R"([
    {"objectId": "mine", "destination": {"kind": "battlefield", "battlefieldId": "bf-2"}},
    {"objectId": "o-unit-1", "destination": {"kind": "base", "playerId": "p2"}}])");
  const auto found = movers(projection);
  ASSERT_EQ(found.size(), 1u);  // the opponent's unit is not the viewer's to move
  EXPECT_EQ((*found[0])["objectId"], "mine");
  const auto destinations = moveDestinations(projection, "mine");
  ASSERT_EQ(destinations.size(), 1u);
  // The command names the place differently from the offer: kind becomes zone, and battlefieldId
  // becomes locationId.
  EXPECT_EQ(
      moveCommand("mine", destinations[0]),
      Json::parse(R"({"type": "move", "objectId": "mine", "to": {"zone": "battlefield", "locationId": "bf-2"}})"));
}

TEST(V2TableActions, ChoiceAnswersFollowTheKind) {
  const Json options = Json::parse(R"([
    {"id": "a", "label": "A", "objectRef": {"objectId": "a", "zoneEntryId": 1}},
    {"id": "b", "label": "B", "objectRef": {"objectId": "b", "zoneEntryId": 2}},
    {"id": "c", "label": "C", "objectRef": {"objectId": "c", "zoneEntryId": 3}}])");
  const Json order = {{"kind", "order"}, {"options", options}};
  // m1 carries a value and m2 does not, which covers both forms of a mode answer: the value 1 when
  // there is one, otherwise the id "m2".
  const Json mode = Json::parse(R"({"kind": "mode", "options": [{"id": "m1", "label": "一", "value": 1},
    {"id": "m2", "label": "二"}]})");
  const Json number = {{"kind", "number"}, {"min", 0}, {"max", 5}};
  const Json optional = {{"kind", "optional"}};
  struct Case {
    const char* what;
    // A reference, so the choices above must outlive the table of cases.
    const Json& choice;
    std::vector<std::string> selection;
    std::string numberText;
    std::optional<Json> answer;
  };
  // An order answer lists object references in the order they were clicked, so c, a, b gives zone
  // entries 3, 1, 2. It needs every option exactly once: two of three is too few, and a, a, b has
  // the right length but repeats an id.
  const std::vector<Case> cases = {
      {"order in click order", order, {"c", "a", "b"}, "", Json::parse(R"([{"objectId": "c", "zoneEntryId": 3},
        {"objectId": "a", "zoneEntryId": 1}, {"objectId": "b", "zoneEntryId": 2}])")},
      {"order not fully placed", order, {"c", "a"}, "", std::nullopt},
      {"an id twice", order, {"a", "a", "b"}, "", std::nullopt},
      {"single mode value", mode, {"m1"}, "", Json(1)},
      {"single mode id", mode, {"m2"}, "", Json("m2")},
      {"empty single", mode, {}, "", std::nullopt},
      {"an unknown option", mode, {"x"}, "", std::nullopt},
      {"a whole number", number, {}, "3", Json(3)},
      {"a fraction", number, {}, "2.5", std::nullopt},
      {"an empty number", number, {}, "", std::nullopt},
      {"decline", optional, {}, "", Json(false)},
  };
  for (const Case& c : cases) {
    // The third argument is false throughout. Only the optional choice shows its effect here,
    // answering false, which declines.
    EXPECT_EQ(buildChoiceAnswer(c.choice, c.selection, false, c.numberText), c.answer) << c.what;
  }
  // The order choice states no min or max, so the right count is the number of its options: 2 is
  // refused and 3 accepted.
  EXPECT_FALSE(choiceCountRight(order, {"a", "b"}));
  EXPECT_TRUE(choiceCountRight(order, {"a", "b", "c"}));
}

}  // namespace
}  // namespace lumenfall::v2
