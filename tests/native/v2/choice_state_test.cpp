// Pending choice timing, the answer check and the `choose` builder.
#include <gtest/gtest.h>

#include "client/v2/choice_options.h"
#include "client/v2/choice_state.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

// Checks how a pending choice turns into a state with a start, an expiry and an answerable flag,
// and which answers that state lets through. The helpers wrap a choice record in a shared pointer
// and derive a state from it. The timing tests feed one derived state into the next call, because
// the start time is carried over from the previous state. The answer table then runs each answer
// through both the check and the command builder, which must agree. The last test ties the element
// built for an option to the shapes the table accepts.
std::shared_ptr<const Json> shared(Json value) {
  return std::make_shared<const Json>(std::move(value));
}

// Starts from a pending choice of p1 and lets extra add keys or replace the default ones. The
// defaults ch-1 and 7 are repeated in the command expected by the answer table, so they have to
// change together.
Json choiceOf(const char* kind, Json extra = Json::object()) {
  Json choice = {
      {"status", "pending"}, {"choiceId", "ch-1"}, {"ownerPlayerId", "p1"}, {"stateVersion", 7}, {"kind", kind}};
  for (auto& [key, value] : extra.items()) choice[key] = value;
  return choice;
}

// Derives without a previous state and without a time-out, so the start is 1000 and nothing
// expires. A refusal seen through this helper therefore comes from the owner, the status or the
// answer, not from the clock.
V2ChoiceState derived(Json choice, Viewer viewer = "p1") {
  return deriveChoiceState(nullptr, shared(std::move(choice)), viewer, std::nullopt, 1000);
}

TEST(V2ChoiceTimingTest, NoChoiceIsNeverAnswerable) {
  const V2ChoiceState state = derived({{"status", "none"}});
  EXPECT_EQ(state.status, V2ChoiceStatus::None);
  // The clock value 1000 is passed in here too, but without a choice there is nothing to start, so
  // no start is recorded.
  EXPECT_FALSE(state.startedAt.has_value());
  EXPECT_FALSE(state.answerable);
  EXPECT_EQ(initialChoiceState().pendingChoice(), Json({{"status", "none"}}));
}

TEST(V2ChoiceTimingTest, ResentChoiceKeepsItsStartAndANewVersionRestartsIt) {
  // The start is the current time and the expiry is start plus time-out: 1000 + 5000 = 6000.
  const V2ChoiceState first = deriveChoiceState(nullptr, shared(choiceOf("mode")), "p1", 5000, 1000);
  EXPECT_EQ(first.startedAt, 1000);
  EXPECT_EQ(first.expiresAt, 6000);
  EXPECT_EQ(first.status, V2ChoiceStatus::Pending);

  // Same choice id and same state version, so the start stays 1000 although the clock says 4000.
  // Taking 4000 would let a server that re-sends its projection extend the time-out again and
  // again.
  const V2ChoiceState resent = deriveChoiceState(&first, shared(choiceOf("mode")), "p1", 5000, 4000);
  EXPECT_EQ(resent.startedAt, 1000);
  EXPECT_TRUE(resent.answerable);

  // The limit itself counts as expired: at 6000, with the expiry at 6000, the choice is closed.
  const V2ChoiceState expired = deriveChoiceState(&resent, shared(choiceOf("mode")), "p1", 5000, 6000);
  EXPECT_EQ(expired.status, V2ChoiceStatus::Expired);
  EXPECT_FALSE(expired.answerable);

  Json later = choiceOf("mode");
  // The choice id stays ch-1 here; the new state version alone is enough to start the clock again
  // at 4000.
  later["stateVersion"] = 8;
  const V2ChoiceState restarted = deriveChoiceState(&resent, shared(later), "p1", 5000, 4000);
  EXPECT_EQ(restarted.startedAt, 4000);
  Json other = choiceOf("mode");
  // The reverse case: version 7 is unchanged and the new choice id alone restarts the clock.
  other["choiceId"] = "ch-2";
  EXPECT_EQ(deriveChoiceState(&resent, shared(other), "p1", 5000, 4000).startedAt, 4000);
  // Seen again (a refresh, a re-sent projection), an expired choice keeps its start and stays expired.
  const V2ChoiceState again = deriveChoiceState(&expired, shared(choiceOf("mode")), "p1", 5000, 7000);
  // A start moved to 7000 would give an expiry of 12000 and bring the expired choice back to life.
  EXPECT_EQ(again.startedAt, 1000);
  EXPECT_EQ(again.status, V2ChoiceStatus::Expired);
}

// Zero and a missing time-out are opposites. With 0 the expiry is 1000 + 0 = 1000, which the clock
// has already reached, so the choice is expired from its first derivation. A negative time-out
// ends the same way, while a missing one leaves no expiry at all, even at 1e15.
TEST(V2ChoiceTimingTest, TimeOutOfZeroExpiresAtOnceAndNoneNever) {
  const V2ChoiceState zero = deriveChoiceState(nullptr, shared(choiceOf("mode")), "p1", 0, 1000);
  EXPECT_EQ(zero.status, V2ChoiceStatus::Expired);
  EXPECT_EQ(zero.expiresAt, 1000);
  EXPECT_EQ(deriveChoiceState(nullptr, shared(choiceOf("mode")), "p1", -50, 1000).status, V2ChoiceStatus::Expired);
  const V2ChoiceState never = deriveChoiceState(nullptr, shared(choiceOf("mode")), "p1", std::nullopt, 1e15);
  EXPECT_EQ(never.status, V2ChoiceStatus::Pending);
  EXPECT_FALSE(never.expiresAt.has_value());
}

// The choice belongs to p1, so neither p2 nor a viewer without a seat may answer it. The last line
// uses the answer true, which the table below accepts for p1, so the refusal can only come from
// the viewer.
TEST(V2ChoiceTimingTest, OpponentsChoiceIsNeverAnswerable) {
  EXPECT_FALSE(derived(choiceOf("mode"), "p2").answerable);
  EXPECT_FALSE(derived(choiceOf("mode"), std::nullopt).answerable);
  EXPECT_FALSE(canAnswerChoice(derived(choiceOf("optional"), "p2"), true));
}

// Two options name their object by reference, with the zone entry it was offered in, and the third
// has only a value. The table and the answer rule test depend on this order and on this
// difference.
const Json kObjectOptions = {
    {"options",
     {{{"id", "o-1"}, {"label", "a"}, {"objectRef", {{"objectId", "o-1"}, {"zoneEntryId", 2}}}},
      {{"id", "o-2"}, {"label", "b"}, {"objectRef", {{"objectId", "o-2"}, {"zoneEntryId", 5}}}},
      {{"id", "o-3"}, {"label", "c"}, {"value", "o-3"}}}}};

// One row of the answer table. The name becomes part of the test's name, so it has to be unique
// and made of letters and digits.
struct AnswerCase {
  const char* name;
  Json choice;
  Json answer;
  bool allowed;
};

class V2AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(V2AnswerTest, AllowsOnlyWhatTheChoiceOffers) {
  const V2ChoiceState state = derived(GetParam().choice);
  EXPECT_EQ(canAnswerChoice(state, GetParam().answer), GetParam().allowed);
  // The builder has to refuse exactly what the check refuses, otherwise a forbidden answer could
  // still become a command.
  const std::optional<Json> command = buildChooseCommand(state, GetParam().answer, "cmd-9");
  EXPECT_EQ(command.has_value(), GetParam().allowed);
  if (command) {
    // The command repeats the version and id of the choice it answers and passes the answer on
    // unchanged. Comparing whole objects also catches a surplus key.
    EXPECT_EQ(*command, Json({{"type", "choose"},
                              {"commandId", "cmd-9"},
                              {"stateVersion", 7},
                              {"choiceId", "ch-1"},
                              {"answer", GetParam().answer}}));
  }
}

Json ref(const char* objectId, int zoneEntryId) {
  return {{"objectId", objectId}, {"zoneEntryId", zoneEntryId}};
}

// Number bounds are inclusive: with 1 to 3, the answer 3 passes while 0 and 4 fail. Numbers
// compare by value, so 2.0 matches the option value 2. A reference must match the zone entry as
// well: o-1 was offered with entry 2, so entry 3 is refused. The order row with an unknown object
// has three elements, as many as there are options, so the count cannot be what refuses it.
// Without an options list there is nothing to compare with, and o-7 passes.
INSTANTIATE_TEST_SUITE_P(
    Answers, V2AnswerTest,
    ::testing::Values(
        AnswerCase{"NumberInRange", choiceOf("number", {{"min", 1}, {"max", 3}}), 2, true},
        AnswerCase{"NumberAtBounds", choiceOf("number", {{"min", 1}, {"max", 3}}), 3, true},
        AnswerCase{"NumberAbove", choiceOf("number", {{"min", 1}, {"max", 3}}), 4, false},
        AnswerCase{"NumberBelow", choiceOf("number", {{"min", 1}, {"max", 3}}), 0, false},
        AnswerCase{"OptionalAccept", choiceOf("optional"), true, true},
        AnswerCase{"ModeById", choiceOf("mode", {{"options", {{{"id", "m-1"}, {"label", "一"}}}}}), "m-1", true},
        AnswerCase{"ModeByValue", choiceOf("mode", {{"options", {{{"id", "m-1"}, {"label", "一"}, {"value", 2}}}}}),
                   2.0, true},
        AnswerCase{"ModeUnknown", choiceOf("mode", {{"options", {{{"id", "m-1"}, {"label", "一"}}}}}), "m-2", false},
        AnswerCase{"ObjectsByRef", choiceOf("select-objects", kObjectOptions), Json::array({ref("o-1", 2)}), true},
        AnswerCase{"ObjectsRefKeysReordered", choiceOf("select-objects", kObjectOptions),
                   Json::parse(R"([{"zoneEntryId": 5, "objectId": "o-2"}])"), true},
        AnswerCase{"ObjectsRefOtherStay", choiceOf("select-objects", kObjectOptions), Json::array({ref("o-1", 3)}),
                   false},
        AnswerCase{"ObjectsByValue", choiceOf("select-objects", kObjectOptions),
                   Json::parse(R"([{"objectId": "o-3"}])"), true},
        AnswerCase{"ObjectsUnknown", choiceOf("select-objects", kObjectOptions),
                   Json::parse(R"([{"objectId": "o-9"}])"), false},
        AnswerCase{"ObjectsTooMany", choiceOf("select-objects", {{"max", 1}, {"options", kObjectOptions["options"]}}),
                   Json::array({ref("o-1", 2), ref("o-2", 5)}), false},
        AnswerCase{"ObjectsTooFew", choiceOf("select-objects", {{"min", 2}, {"options", kObjectOptions["options"]}}),
                   Json::array({ref("o-1", 2)}), false},
        AnswerCase{"OrderOneUnknown", choiceOf("order", kObjectOptions),
                   Json::array({ref("o-1", 2), ref("o-2", 5), ref("o-4", 1)}), false},
        AnswerCase{"OrderAll", choiceOf("order", kObjectOptions), Json::array({ref("o-2", 5), ref("o-1", 2), "o-3"}),
                   true},
        AnswerCase{"NoOptionsAnything", choiceOf("select-objects"), Json::array({ref("o-7", 1)}), true}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(V2AnswerTest, ExpiredOrNoChoiceRefusesEverything) {
  // A time-out of 0 expires the choice at once. The answer true would be accepted for a pending
  // optional choice, so only the state can cause these refusals.
  const V2ChoiceState expired = deriveChoiceState(nullptr, shared(choiceOf("optional")), "p1", 0, 10);
  EXPECT_FALSE(canAnswerChoice(expired, true));
  EXPECT_FALSE(buildChooseCommand(expired, true, "c").has_value());
  EXPECT_FALSE(canAnswerChoice(initialChoiceState(), true));
}

TEST(V2AnswerTest, TheAnswerRuleNamesEachOption) {
  // The constant cannot gain keys through operator[], so the key looked up here must already
  // exist.
  const Json& options = kObjectOptions["options"];
  // The object reference takes precedence over the plain id and keeps its zone entry, the form the
  // check compares against.
  EXPECT_EQ(answerElementFor("select-objects", options[0]), ref("o-1", 2));
  EXPECT_EQ(answerElementFor("order", options[1]), ref("o-2", 5));
  // Without a reference, a select-objects answer wraps the value in an object with objectId; the
  // next line shows the id taking that place when there is no value either.
  EXPECT_EQ(answerElementFor("select-objects", options[2]), Json({{"objectId", "o-3"}}));
  EXPECT_EQ(answerElementFor("select-objects", Json({{"id", "o-8"}, {"label", "x"}})), Json({{"objectId", "o-8"}}));
  // The same option yields the bare value for an order choice, which is why the accepted order row
  // above ends in the plain string o-3.
  EXPECT_EQ(answerElementFor("order", options[2]), "o-3");
  EXPECT_EQ(answerElementFor("mode", Json({{"id", "m-1"}, {"label", "x"}})), "m-1");
  // A value counts when it is present, not when it is truthy: false is sent as the answer and does
  // not fall back to m-1.
  EXPECT_EQ(answerElementFor("mode", Json({{"id", "m-1"}, {"label", "x"}, {"value", false}})), false);
  // The command id follows from choice id and state version alone, so answering the same choice
  // twice yields the same id, and a new version yields another.
  EXPECT_EQ(chooseCommandId("ch-1", 7), "desktop-v2-choose-ch-1-7");
}

}  // namespace
}  // namespace lumenfall::v2::testing
