// Duel commands under both profiles, the command packet and its ids.
#include "client/duel/duel_command.h"
#include "client/duel/command_packet.h"

#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// Checks the shape of duel commands, the packet that carries them and the ids that packets get,
// without asking whether an action is offered. Command rows are judged under both profiles, packet
// rows are edits of one valid message, and in both tables whatever is accepted must be read and
// written back unchanged. Each check function is also held to the same verdict as its reading
// counterpart, so the two cannot drift apart. The id tests pin the exact text built from a time
// and a counter.
struct CommandCase {
  const char* name;
  const char* json;
  // Verdict under CommandProfile::PaymentOnly, which takes mulligan, rune, gold and payment
  // commands but no command tied to a window, choice or ability.
  bool underPaymentProfile;
  // Verdict under CommandProfile::V3Actions1. In this table it is true wherever the payment
  // verdict is true, so this profile extends the other one.
  bool underWindowProfile;
};

class DuelCommandTest : public ::testing::TestWithParam<CommandCase> {};

// Reading is tried under the V3Actions1 profile alone. That still reaches every accepted row,
// since no row is accepted by the payment profile and refused by this one.
TEST_P(DuelCommandTest, ChecksUnderBothProfiles) {
  const Json command = Json::parse(GetParam().json);
  EXPECT_EQ(checkDuelCommand(command, CommandProfile::PaymentOnly), GetParam().underPaymentProfile);
  EXPECT_EQ(checkDuelCommand(command, CommandProfile::V3Actions1), GetParam().underWindowProfile);
  const std::optional<DuelCommand> read = readDuelCommand(command, CommandProfile::V3Actions1);
  // Ties readDuelCommand to checkDuelCommand: a command that one accepts and the other rejects
  // fails here.
  ASSERT_EQ(read.has_value(), GetParam().underWindowProfile);
  // What is read writes back as the same record.
  if (read) {
    // PayPending has no plan, while PayPendingEmptyPlan has one with an empty power list, so this
    // holds only if the read command keeps absent and empty apart.
    EXPECT_EQ(toJson(*read), command);
  }
}

// Lists must not repeat an entry, but what counts as a repeat differs. Plan entries are compared
// by index and source together: (0, Ember), (0, any) and (1, Ember) may stand side by side, while
// (0, Tide) twice is refused. Answers may not repeat a prompt, nor an option within one prompt. A
// mulligan takes zero to two cards, whereas a move needs at least one unit and a destination that
// is not one of them. Amounts start at 1, indices at 0. Blank ids and unknown keys are refused at
// each level tested, down to a single answer.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelCommandTest,
    ::testing::Values(
        CommandCase{"MulliganOfNothing", R"({"type":"mulligan","selectedUIDs":[]})", true, true},
        CommandCase{"MulliganOfTwo", R"({"type":"mulligan","selectedUIDs":["h1","h2"]})", true, true},
        CommandCase{"MulliganOfThree", R"({"type":"mulligan","selectedUIDs":["h1","h2","h3"]})", false, false},
        CommandCase{"MulliganRepeats", R"({"type":"mulligan","selectedUIDs":["h1","h1"]})", false, false},
        CommandCase{"MulliganBlankUid", R"({"type":"mulligan","selectedUIDs":[" "]})", false, false},
        CommandCase{"MulliganWithoutList", R"({"type":"mulligan"})", false, false},
        CommandCase{"MulliganExtraKey", R"({"type":"mulligan","selectedUIDs":[],"windowId":"w"})", false, false},
        CommandCase{"RuneEnergy", R"({"type":"rune-energy","uid":"r1"})", true, true},
        CommandCase{"RunePower", R"({"type":"rune-power","uid":"r1"})", true, true},
        CommandCase{"GoldPower", R"({"type":"gold-power","uid":"g1"})", true, true},
        CommandCase{"GoldPowerBlankUid", R"({"type":"gold-power","uid":""})", false, false},
        CommandCase{"RuneEnergyUidNumber", R"({"type":"rune-energy","uid":1})", false, false},
        CommandCase{"PayPending", R"({"type":"pay-pending","paymentId":"pay-1"})", true, true},
        CommandCase{"PayPendingWithPlan",
                    R"({"type":"pay-pending","paymentId":"pay-1","plan":{"power":[
                        {"requirementIndex":0,"from":"Ember","amount":1},
                        {"requirementIndex":0,"from":"any","amount":1},
                        {"requirementIndex":1,"from":"Ember","amount":2}]}})",
                    true, true},
        CommandCase{"PayPendingEmptyPlan", R"({"type":"pay-pending","paymentId":"p","plan":{"power":[]}})", true, true},
        CommandCase{"PlanRepeatsIndexAndSource",
                    R"({"type":"pay-pending","paymentId":"p","plan":{"power":[
                        {"requirementIndex":0,"from":"Tide","amount":1},
                        {"requirementIndex":0,"from":"Tide","amount":1}]}})",
                    false, false},
        CommandCase{"PlanUnknownSource",
                    R"({"type":"pay-pending","paymentId":"p","plan":{"power":[
                        {"requirementIndex":0,"from":"Void","amount":1}]}})",
                    false, false},
        CommandCase{"PlanAmountZero",
                    R"({"type":"pay-pending","paymentId":"p","plan":{"power":[
                        {"requirementIndex":0,"from":"Tide","amount":0}]}})",
                    false, false},
        CommandCase{"PlanNegativeIndex",
                    R"({"type":"pay-pending","paymentId":"p","plan":{"power":[
                        {"requirementIndex":-1,"from":"Tide","amount":1}]}})",
                    false, false},
        CommandCase{"PlanExtraKey", R"({"type":"pay-pending","paymentId":"p","plan":{"power":[],"energy":1}})", false,
                    false},
        CommandCase{"PayPendingBlankId", R"({"type":"pay-pending","paymentId":" "})", false, false},
        CommandCase{"PlayCard", R"({"type":"play-card","cardUID":"h1","windowId":"w-7"})", false, true},
        CommandCase{"PlayCardWithoutWindow", R"({"type":"play-card","cardUID":"h1"})", false, false},
        CommandCase{"ActivateAbility",
                    R"({"type":"activate-ability","sourceObjectId":"u1","abilityOptionId":"ab-1","windowId":"w"})",
                    false, true},
        CommandCase{"ActivateAbilityBlankOption",
                    R"({"type":"activate-ability","sourceObjectId":"u1","abilityOptionId":"","windowId":"w"})", false,
                    false},
        CommandCase{"PassPriority", R"({"type":"pass-priority","windowId":"w-7"})", false, true},
        CommandCase{"PassFocus", R"({"type":"pass-focus","windowId":"w-7"})", false, true},
        CommandCase{"EndTurn", R"({"type":"end-turn","windowId":"w-7"})", false, true},
        CommandCase{"EndTurnExtraKey", R"({"type":"end-turn","windowId":"w-7","uid":"r1"})", false, false},
        CommandCase{"StandardMove",
                    R"({"type":"standard-move","windowId":"w","unitUIDs":["u1","u2"],"destinationLocationId":"d"})",
                    false, true},
        CommandCase{"StandardMoveOntoAUnit",
                    R"({"type":"standard-move","windowId":"w","unitUIDs":["u1","u2"],"destinationLocationId":"u2"})",
                    false, false},
        CommandCase{"StandardMoveOfNoUnits",
                    R"({"type":"standard-move","windowId":"w","unitUIDs":[],"destinationLocationId":"d"})", false,
                    false},
        CommandCase{"StandardMoveRepeats",
                    R"({"type":"standard-move","windowId":"w","unitUIDs":["u1","u1"],"destinationLocationId":"d"})",
                    false, false},
        CommandCase{"StandardMoveBlankDestination",
                    R"({"type":"standard-move","windowId":"w","unitUIDs":["u1"],"destinationLocationId":" "})", false,
                    false},
        CommandCase{"Answer",
                    R"({"type":"answer-pending-choice","choiceId":"c","answers":[
                        {"promptId":"a","optionIds":["x"]},{"promptId":"b","optionIds":[]}]})",
                    false, true},
        CommandCase{"AnswerOfNoPrompts", R"({"type":"answer-pending-choice","choiceId":"c","answers":[]})", false,
                    true},
        CommandCase{"AnswerRepeatsPrompt",
                    R"({"type":"answer-pending-choice","choiceId":"c","answers":[
                        {"promptId":"a","optionIds":[]},{"promptId":"a","optionIds":["x"]}]})",
                    false, false},
        CommandCase{
            "AnswerRepeatsOption",
            R"({"type":"answer-pending-choice","choiceId":"c","answers":[{"promptId":"a","optionIds":["x","x"]}]})",
            false, false},
        CommandCase{
            "AnswerExtraKey",
            R"({"type":"answer-pending-choice","choiceId":"c","answers":[{"promptId":"a","optionIds":[],"n":1}]})",
            false, false},
        CommandCase{"AnswerBlankChoice", R"({"type":"answer-pending-choice","choiceId":"","answers":[]})", false,
                    false},
        CommandCase{"Assign",
                    R"({"type":"assign-combat-damage","choiceId":"c","assignments":[
                        {"unitObjectId":"u3","amount":1},{"unitObjectId":"u4","amount":2}]})",
                    false, true},
        CommandCase{"AssignNothing", R"({"type":"assign-combat-damage","choiceId":"c","assignments":[]})", false, true},
        CommandCase{
            "AssignZero",
            R"({"type":"assign-combat-damage","choiceId":"c","assignments":[{"unitObjectId":"u3","amount":0}]})", false,
            false},
        CommandCase{"AssignRepeatsUnit",
                    R"({"type":"assign-combat-damage","choiceId":"c","assignments":[
                        {"unitObjectId":"u3","amount":1},{"unitObjectId":"u3","amount":1}]})",
                    false, false},
        CommandCase{"UnknownType", R"({"type":"concede"})", false, false},
        CommandCase{"BlankType", R"({"type":" ","uid":"r1"})", false, false},
        CommandCase{"TypeNotText", R"({"type":1})", false, false},
        CommandCase{"NotRecord", R"(["rune-energy","r1"])", false, false}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The valid message that the packet rows alter. Its command belongs to the window profile, so the
// untouched row also shows that such a command is accepted inside a packet.
const char* const kPacket = R"({"type":"duel-command","commandProfile":"duel-command-v3-actions-1",
  "requestId":"p4-req-1-1","commandId":"p4-cmd-1-1","expectedVersion":31,
  "command":{"type":"pass-priority","windowId":"w-7"}})";

struct PacketCase {
  const char* name;
  // Changes the parsed copy of kPacket; null keeps the valid message as it is.
  Edit edit;
  bool accepted;
};

class DuelCommandPacketTest : public ::testing::TestWithParam<PacketCase> {};

// Parses kPacket anew for each row, so an edit cannot leak into the next one.
TEST_P(DuelCommandPacketTest, ChecksTheWholeMessage) {
  Json packet = Json::parse(kPacket);
  // The Valid row has no edit, and calling an empty std::function would throw.
  if (GetParam().edit) GetParam().edit(packet);
  EXPECT_EQ(checkCommandPacket(packet), GetParam().accepted);
  const std::optional<CommandPacket> read = readCommandPacket(packet);
  // Stops the row when the reader and the checker disagree, before the result is used.
  ASSERT_EQ(read.has_value(), GetParam().accepted);
  if (read) {
    // Compares with the edited packet, not with kPacket, so the PaymentCommand row must come back
    // with its rune-power command.
    EXPECT_EQ(toJson(*read), packet);
  }
}

// One fault is enough to refuse the whole packet, including a fault inside the nested command,
// such as an empty windowId. The PaymentCommand row shows that the v3-actions-1 profile carries
// payment commands too. The version must be a whole number that is not negative, so -1 and 1.5 are
// both refused, and a key beyond the six of kPacket is an error rather than ignored.
INSTANTIATE_TEST_SUITE_P(Duel, DuelCommandPacketTest,
                         ::testing::Values(PacketCase{"Valid", nullptr, true},
                                           PacketCase{"PaymentCommand",
                                                      set("/command", {{"type", "rune-power"}, {"uid", "r1"}}), true},
                                           PacketCase{"InvalidCommand", set("/command/windowId", ""), false},
                                           PacketCase{"WithoutProfile", erase("/commandProfile"), false},
                                           PacketCase{"OtherProfile", set("/commandProfile", "duel-command-v2"), false},
                                           PacketCase{"OtherType", set("/type", "command"), false},
                                           PacketCase{"BlankRequestId", set("/requestId", " "), false},
                                           PacketCase{"MissingCommandId", erase("/commandId"), false},
                                           PacketCase{"NegativeVersion", set("/expectedVersion", -1), false},
                                           PacketCase{"FractionalVersion", set("/expectedVersion", 1.5), false},
                                           PacketCase{"ExtraKey", set("/matchId", "m-4"), false}),
                         [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

// Time and counter are written in base 36 with digits 0-9 then a-z, so 35 becomes z and 36 becomes
// 10. Both ids of a pair carry the same two values and differ in the prefix alone.
TEST(DuelPacketIdsTest, WritesTimeAndCounterInBase36) {
  const PacketIds ids = packetIdsAt(1700000000000, 36);
  EXPECT_EQ(ids.requestId, "p4-req-loyw3v28-10");
  EXPECT_EQ(ids.commandId, "p4-cmd-loyw3v28-10");
  EXPECT_EQ(packetIdsAt(0, 35).requestId, "p4-req-0-z");
  // A negative time keeps its sign in front of the digits: 37 is 1*36+1, written 11, so -37 gives
  // -11, and with the separator before it two hyphens stand in a row.
  EXPECT_EQ(packetIdsAt(-37, 1).requestId, "p4-req--11-1");
}

// The time alone cannot tell apart two packets made in the same millisecond, so the counter has
// to.
TEST(DuelPacketIdsTest, PairsOfTheSameMillisecondDifferInTheCounter) {
  PacketIdCounter counter;
  // A fresh counter numbers its first pair 1, not 0.
  const PacketIds first = counter.next(1700000000000);
  const PacketIds second = counter.next(1700000000000);
  EXPECT_EQ(first.requestId, "p4-req-loyw3v28-1");
  EXPECT_EQ(second.requestId, "p4-req-loyw3v28-2");
  // The request and command ids of one pair share the number 2, so next() advances once per pair
  // and not once per id.
  EXPECT_EQ(second.commandId, "p4-cmd-loyw3v28-2");
  // newPacketIds takes no counter from the caller, so it has to keep its count between calls.
  // Checking for inequality avoids relying on how many ids were drawn earlier or on which argument
  // is evaluated first.
  EXPECT_NE(newPacketIds(5).requestId, newPacketIds(5).requestId);
}

}  // namespace
}  // namespace lumenfall::duel::testing
