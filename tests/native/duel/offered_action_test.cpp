// Offered actions of both families, judged as part of their projection.
#include "client/duel/offered_action.h"

#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// Builds a cost of 1 energy and two power requirements whose amounts are fixed by position, 1 for
// the first list of domains and 2 for the second. For example, Ember and Tide ask for 1 Ember and
// 2 Tide.
Json cost(Json first, Json second) {
  return {{"energy", 1},
          {"power",
           {{{"allowedDomains", std::move(first)}, {"amount", 1}},
            {{"allowedDomains", std::move(second)}, {"amount", 2}}}}};
}

// Builds one entry for a move's destinations with exactly the two keys the reader takes. An extra
// key, such as a cost, gets the projection refused.
Json destination(const std::string& location, Json units) {
  return {{"locationId", location}, {"eligibleUnitUIDs", std::move(units)}};
}

// Each case names a fixture, an edit and the expected verdict, where true means that the
// projection is still accepted. An edit that would break a second rule is balanced within the same
// case: removing the pending payment also erases the pay action at index 3, so that the verdict
// hangs on the resource actions alone.
class DuelOfferedActionTest : public ::testing::TestWithParam<ProjectionCase> {};

// An enabled resource action must be possible at this moment, a disabled one need not be: energy
// from the exhausted r2 is refused, but accepted once the action is disabled. When the opponent
// has priority, enabled resource actions are still accepted beside a pending payment that shows
// its id, but not beside one reduced to its active flag.
TEST_P(DuelOfferedActionTest, JudgesTheWholeProjection) {
  // How closely an action is held to the match depends on its kind. A play action naming h9 and an
  // answer to choice-9 are accepted, while h9 in a mulligan's selectable cards is refused. A move
  // must name locations that the board has, each of them once.
  expectVerdict(GetParam());
}

// The paths rely on the order of the actions in the fixtures. In v1, indexes 0 to 3 are energy,
// power, gold and payment; in the v3 actions fixture, 0 plays a card, 1 uses an ability, 5 is the
// move and 6 the choice. An action inserted before them would turn the edits on the wrong one.
// Numbers are compared by value, so 2.0 passes as a mulligan maximum of 2, but the domains within
// a cost must keep their order.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelOfferedActionTest,
    ::testing::Values(
        // Common fields.
        ProjectionCase{"BlankActionId", kV1, set("/actions/0/id", ""), false},
        ProjectionCase{"ActionIdsRepeat", kV1, set("/actions/1/id", "a-energy"), false},
        ProjectionCase{"BlankLabel", kV1, set("/actions/0/label", "\u3000"), false},
        ProjectionCase{"EnabledAsText", kV1, set("/actions/0/enabled", "true"), false},
        ProjectionCase{"BlankReason", kV1, set("/actions/2/reason", ""), false},
        ProjectionCase{"ReasonOnEnabledAction", kV1, set("/actions/0/reason", "可用"), true},
        ProjectionCase{"ActionExtraKey", kV1, set("/actions/0/windowId", "w"), false},
        ProjectionCase{"UnknownKind", kV1, set("/actions/0/kind", "concede"), false},
        ProjectionCase{"ActionNotRecord", kV1, append("/actions", "a"), false},
        ProjectionCase{
            "WindowActionInV1", kV1,
            append("/actions",
                   {{"id", "a-x"}, {"kind", "pass-priority"}, {"label", "让过"}, {"enabled", true}, {"windowId", "w"}}),
            false},
        ProjectionCase{
            "WindowActionInV3", kV3,
            append("/actions",
                   {{"id", "a-x"}, {"kind", "end-turn"}, {"label", "结束"}, {"enabled", true}, {"windowId", "w"}}),
            false},
        ProjectionCase{"ActionsWhenEnded", kV3, set("/match/frame/phase", "ended"), false},
        ProjectionCase{
            "ActionsWhileAwaitingTurnStart", kV3,
            edits({set("/match/frame/phase", "awaiting-turn-start"), set("/match/frame/priorityPlayerId", nullptr)}),
            false},
        ProjectionCase{"ActionsForSpectator", kV3A,
                       edits({set("/viewerPlayerId", nullptr), erase("/match/players/0/hand"),
                              set("/match/frame/pendingChoice", {{"active", true}}),
                              set("/actions", {Json::parse(R"({"id":"a","kind":"pass-priority",
                                  "label":"让过","enabled":true,"windowId":"w"})")})}),
                       false},
        // Mulligan.
        ProjectionCase{"MulliganOfThree", kV2, set("/actions/0/maxSelections", 3), false},
        ProjectionCase{"MulliganOfTwoAsFloat", kV2, set("/actions/0/maxSelections", 2.0), true},
        ProjectionCase{"MulliganOfNothing", kV2, set("/actions/0/selectableUIDs", Json::array()), true},
        ProjectionCase{"MulliganCardNotInHand", kV2, append("/actions/0/selectableUIDs", "h9"), false},
        ProjectionCase{"MulliganRepeatsCard", kV2, set("/actions/0/selectableUIDs", {"h1", "h1"}), false},
        ProjectionCase{"MulliganWithoutMax", kV2, erase("/actions/0/maxSelections"), false},
        ProjectionCase{"MulliganDisabled", kV2,
                       edits({set("/actions/0/enabled", false), set("/actions/0/reason", "稍候")}), true},
        ProjectionCase{"MulliganWhilePlaying", kV1,
                       append("/actions", {{"id", "a-m"},
                                           {"kind", "mulligan"},
                                           {"label", "调度"},
                                           {"enabled", false},
                                           {"selectableUIDs", Json::array()},
                                           {"maxSelections", 2}}),
                       false},
        // Resource actions.
        ProjectionCase{"EnergyFromExhaustedRune", kV1, set("/actions/0/uid", "r2"), false},
        ProjectionCase{"DisabledEnergyFromExhaustedRune", kV1,
                       edits({set("/actions/0/uid", "r2"), set("/actions/0/enabled", false)}), true},
        ProjectionCase{"PowerFromReadiedRune", kV1, set("/actions/1/uid", "r1"), true},
        ProjectionCase{"EnabledGoldFromExhaustedToken", kV1, set("/actions/2/enabled", true), false},
        ProjectionCase{"EnabledGoldFromReadiedToken", kV1,
                       edits({set("/actions/2/enabled", true), set("/actions/2/uid", "g1")}), true},
        ProjectionCase{"RuneOfOpponent", kV1, set("/actions/1/uid", "r3"), false},
        ProjectionCase{"RuneThatIsAGoldToken", kV1, set("/actions/1/uid", "g1"), false},
        ProjectionCase{"GoldTokenThatIsARune", kV1, set("/actions/2/uid", "r1"), false},
        ProjectionCase{
            "RuneActionDuringSetup", kV2,
            append("/actions",
                   {{"id", "a-r"}, {"kind", "rune-power"}, {"label", "力量"}, {"enabled", false}, {"uid", "h1"}}),
            false},
        ProjectionCase{"OpponentPriorityWithPaymentId", kV1, set("/match/frame/priorityPlayerId", "p2"), true},
        ProjectionCase{"OpponentPriorityWithHiddenPayment", kV1,
                       edits({set("/match/frame/priorityPlayerId", "p2"),
                              set("/match/frame/pendingPayment", {{"active", true}}), erase("/actions/3")}),
                       false},
        ProjectionCase{"NobodysPriorityWithoutPayment", kV1,
                       edits({set("/match/frame/priorityPlayerId", nullptr),
                              set("/match/frame/pendingPayment", nullptr), erase("/actions/3")}),
                       false},
        ProjectionCase{
            "DisabledResourcesWithoutPriority", kV1,
            edits({set("/match/frame/priorityPlayerId", nullptr), set("/match/frame/pendingPayment", nullptr),
                   erase("/actions/3"), set("/actions/0/enabled", false), set("/actions/1/enabled", false)}),
            true},
        ProjectionCase{"EnergyActionInSeatTwo", kV3, set("/actions/0/uid", "r1"), false},
        // Pay pending.
        ProjectionCase{"PayWithoutCost", kV1, erase("/actions/3/resolvedCost"), true},
        ProjectionCase{"PayOtherPayment", kV1, set("/actions/3/paymentId", "pay-2"), false},
        ProjectionCase{"PayWithoutPendingPayment", kV3,
                       append("/actions", {{"id", "a-pay"},
                                           {"kind", "pay-pending"},
                                           {"label", "支付"},
                                           {"enabled", true},
                                           {"paymentId", "pay-1"}}),
                       false},
        ProjectionCase{"PayHiddenPayment", kV1, set("/match/frame/pendingPayment", {{"active", true}}), false},
        ProjectionCase{"PayCostWithOtherEnergy", kV1, set("/actions/3/resolvedCost/energy", 2), false},
        ProjectionCase{"PayCostWithOtherAmount", kV1, set("/actions/3/resolvedCost/power/0/amount", 2), false},
        ProjectionCase{"PayCostAsFloat", kV1, set("/actions/3/resolvedCost/energy", 1.0), true},
        ProjectionCase{"PayCostWithDomainsReordered", kV1,
                       set("/actions/3/resolvedCost/power/0/allowedDomains", {"Tide", "Ember"}), false},
        ProjectionCase{"PayCostWithRequirementsReordered", kV1,
                       edits({set("/match/frame/pendingPayment/resolvedCost", cost({"Ember"}, {"Tide"})),
                              set("/actions/3/resolvedCost", cost({"Tide"}, {"Ember"}))}),
                       false},
        ProjectionCase{"PayCostWithSameRequirements", kV1,
                       edits({set("/match/frame/pendingPayment/resolvedCost", cost({"Ember"}, {"Tide"})),
                              set("/actions/3/resolvedCost", cost({"Ember"}, {"Tide"}))}),
                       true},
        ProjectionCase{"PayCostWithFewerRequirements", kV1, set("/actions/3/resolvedCost/power", Json::array()), false},
        ProjectionCase{"PayInvalidCost", kV1, set("/actions/3/resolvedCost/extra", 0), false},
        // Window actions.
        ProjectionCase{"WindowActionBlankReason", kV3A, set("/actions/3/reason", " "), false},
        ProjectionCase{"WindowActionBlankId", kV3A, set("/actions/2/id", ""), false},
        ProjectionCase{"WindowActionEnabledAsNumber", kV3A, set("/actions/2/enabled", 1), false},
        ProjectionCase{"WindowActionWithoutLabel", kV3A, erase("/actions/5/label"), false},
        ProjectionCase{"PlayCardWithoutWindow", kV3A, erase("/actions/0/windowId"), false},
        ProjectionCase{"PlayCardBlankCard", kV3A, set("/actions/0/cardUID", " "), false},
        ProjectionCase{"PlayCardNotInHand", kV3A, set("/actions/0/cardUID", "h9"), true},
        ProjectionCase{"AbilityWithoutOption", kV3A, erase("/actions/1/abilityOptionId"), false},
        ProjectionCase{"PassWithCard", kV3A, set("/actions/2/cardUID", "h1"), false},
        ProjectionCase{"EndTurnBlankWindow", kV3A, set("/actions/4/windowId", ""), false},
        ProjectionCase{"ChoiceActionWithoutChoice", kV3A, erase("/actions/6/choiceId"), false},
        ProjectionCase{"AnswerForOtherChoice", kV3A, set("/actions/6/choiceId", "choice-9"), true},
        ProjectionCase{"WindowActionIdRepeatsPaymentId", kV3A, set("/actions/8/id", "a-play"), false},
        ProjectionCase{"MoveToBase", kV3A, append("/actions/5/destinations", destination(base("p2"), {"u1"})), true},
        ProjectionCase{"MoveToUnknownLocation", kV3A,
                       append("/actions/5/destinations", destination(base("p3"), {"u1"})), false},
        ProjectionCase{"MoveToSameLocationTwice", kV3A,
                       append("/actions/5/destinations", destination(field("bf-1"), {"u1"})), false},
        ProjectionCase{"MoveEligibleRepeats", kV3A, set("/actions/5/destinations/1/eligibleUnitUIDs", {"u1", "u1"}),
                       false},
        ProjectionCase{"MoveWithoutDestinations", kV3A, set("/actions/5/destinations", Json::array()), true},
        ProjectionCase{"MoveDestinationExtraKey", kV3A, set("/actions/5/destinations/0/cost", 1), false},
        ProjectionCase{"MoveSelectableBlank", kV3A, set("/actions/5/selectableUnitUIDs", {"u1", " "}), false},
        ProjectionCase{"MoveDestinationsNotList", kV3A, set("/actions/5/destinations", Json::object()), false}),
    caseName);

// Calls the check directly with a move and a match from different fixtures, a pairing that no
// single projection in the cases above provides.
TEST(DuelOfferedActionCheckTest, StandardMoveNeedsABoard) {
  // The match is copied out of the loaded fixture, which is a temporary. A reference to it would
  // dangle after this line.
  const Json setup = loadFixture(kV2)["match"];
  const Json playing = loadFixture(kV3A)["match"];
  const Json move = loadFixture(kV3A)["actions"][5];
  EXPECT_TRUE(checkWindowAction(move, playing));
  // During setup there is no board whose locations the destinations could be compared with, so the
  // move is refused rather than let through unchecked.
  EXPECT_FALSE(checkWindowAction(move, setup));
  // A copy is edited, so the accepted match above stays as it was.
  Json blankLocation = playing;
  // One blank location id among the bases is enough to have the move refused, even though the move
  // itself is unchanged.
  blankLocation["board"]["bases"][1]["locationId"] = " ";
  EXPECT_FALSE(checkWindowAction(move, blankLocation));
  // The other window kinds are not tied to the match.
  EXPECT_TRUE(checkWindowAction(loadFixture(kV3A)["actions"][0], setup));
}

// Runs the same action past different viewers. The viewer is passed apart from the match, so the
// check has to tie the action's rune or payment to that player itself.
TEST(DuelOfferedActionCheckTest, PaymentActionsNeedASeatedViewer) {
  const Json projection = loadFixture(kV1);
  // A reference is enough here, because the projection it points into is a named value that lives
  // until the end of the test.
  const Json& action = projection["actions"][0];
  EXPECT_TRUE(checkPaymentAction(action, projection["match"], "p1"));
  // Null stands for a spectator, who owns no resources and so can be offered no payment action.
  EXPECT_FALSE(checkPaymentAction(action, projection["match"], nullptr));
  // p2 has a seat, but the rune belongs to p1, so being seated is not sufficient.
  EXPECT_FALSE(checkPaymentAction(action, projection["match"], "p2"));
  // The pending payment carries an id, which only a seated viewer is ever shown.
  EXPECT_TRUE(checkPaymentAction(projection["actions"][3], projection["match"], "p1"));
  // The payment id still matches here; the missing viewer alone causes the refusal.
  EXPECT_FALSE(checkPaymentAction(projection["actions"][3], projection["match"], nullptr));
  // The two checks do not overlap: each refuses an action of the other family, here a rune action
  // given to the window check and below a pass given to the payment check.
  EXPECT_FALSE(checkWindowAction(action, projection["match"]));
  EXPECT_FALSE(checkPaymentAction(loadFixture(kV3A)["actions"][2], loadFixture(kV3A)["match"], "p1"));
}

// The checks can be handed a match that has not been validated, so they must answer false for a
// wrong shape instead of failing on it.
TEST(DuelOfferedActionCheckTest, ToleratesAnyMatchValue) {
  const Json action = loadFixture(kV1)["actions"][0];
  // The shapes go one step deeper each time: null, a list instead of an object, a playing match
  // with nothing else in it, and one whose roster and resources have the wrong types. Each level
  // has to be tested before it is entered.
  for (const Json& match : {Json(), Json::array(), Json::parse(R"({"stage":"playing"})"),
                            Json::parse(R"({"stage":"playing","roster":[1,2],"resources":5})")}) {
    EXPECT_FALSE(checkPaymentAction(action, match, "p1"));
    // The move is used because it is the window kind that depends on the match. Another kind would
    // be accepted here, whatever the match looked like.
    EXPECT_FALSE(checkWindowAction(loadFixture(kV3A)["actions"][5], match));
  }
}

// This fixture offers actions of both families in one list, so the predicate has to separate them
// after reading, when they share the type OfferedAction.
TEST(DuelOfferedActionCheckTest, SplitsTheTwoFamilies) {
  const DuelProjection projection = readFixture(kV3A);
  std::vector<std::string> payment;
  for (const OfferedAction& action : projection.actions) {
    if (isPaymentAction(action)) payment.push_back(action.id);
  }
  // Comparing the whole list checks both directions: the one payment action is recognised, and no
  // window action is taken for one.
  EXPECT_EQ(payment, (std::vector<std::string>{"a-power"}));
}

}  // namespace
}  // namespace lumenfall::duel::testing
