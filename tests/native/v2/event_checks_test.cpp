// V2Event rules, one broken rule per row, and the addressing rule that decides who may see an event.
#include <gtest/gtest.h>

#include "client/v2/event_checks.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

// Judges events in two separate ways: whether the record is well formed, and whether a given
// viewer may see it. Each table row takes a fresh valid event, applies one edit and compares the
// verdict, so rows cannot influence each other. The two checks are independent, and a value can
// pass the second while failing the first. The embedded event test at the end covers a check that
// loosens the form rules but keeps the viewer rule.
class V2EventTest : public ::testing::TestWithParam<Case> {};

TEST_P(V2EventTest, JudgesTheWholeEvent) {
  Json event = baseEvent();
  // A row without an edit tests the event as it is, and an empty edit must not be called.
  if (GetParam().edit) GetParam().edit(event);
  EXPECT_EQ(isV2Event(event), GetParam().accepted);
}

// Both tables use these audiences. The card in the base event belongs to p1, so the first audience
// agrees with it and the second contradicts it.
const Json kOwnerOnlyP1 = {{"visibility", "owner-only"}, {"ownerPlayerId", "p1"}};
const Json kOwnerOnlyP2 = {{"visibility", "owner-only"}, {"ownerPlayerId", "p2"}};

// The two sequence numbers start at 1, while a state version may be 0 but not fractional. A public
// field needs its value key, yet null is a permitted value; a hidden field must not carry the key
// at all. The audience also limits the payload: a hidden audience allows no public field, which is
// why its accepted row replaces the whole payload, and an event for p2 alone may not contain p1's
// card. Timing points are compared with their exact case.
INSTANTIATE_TEST_SUITE_P(
    Events, V2EventTest,
    ::testing::Values(Case{"Valid", nullptr, true}, Case{"EmptyPayload", set("/payload", Json::object()), true},
                      Case{"ExtraKey", set("/matchId", "m"), false}, Case{"MissingPayload", erase("/payload"), false},
                      Case{"OtherContract", set("/contract", "lumenfall.protocol.v2.projection"), false},
                      Case{"SeqZero", set("/seq", 0), false}, Case{"EventSeqZero", set("/eventSeq", 0), false},
                      Case{"StateVersionZero", set("/stateVersion", 0), true},
                      Case{"StateVersionFractional", set("/stateVersion", 0.5), false},
                      Case{"FirstTimingPoint", set("/timingPoint", "turn-start"), true},
                      Case{"LastTimingPoint", set("/timingPoint", "points-gained"), true},
                      Case{"UnknownTimingPoint", set("/timingPoint", "turn-begin"), false},
                      Case{"TimingPointOtherCase", set("/timingPoint", "Card-Drawn"), false},
                      Case{"AudienceUnknown", set("/audience", {{"visibility", "team"}}), false},
                      Case{"AudiencePublicWithOwner", set("/audience/ownerPlayerId", "p1"), false},
                      Case{"AudienceOwnerWithoutOwner", set("/audience", {{"visibility", "owner-only"}}), false},
                      Case{"AudienceOwnerBlank",
                           set("/audience", {{"visibility", "owner-only"}, {"ownerPlayerId", " "}}), false},
                      Case{"HiddenFieldWithValue", set("/payload/secret/value", 1), false},
                      Case{"PublicFieldWithoutValue", erase("/payload/playerId/value"), false},
                      Case{"PublicFieldNullValue", set("/payload/playerId/value", nullptr), true},
                      Case{"OwnerFieldWithoutOwner", erase("/payload/card/ownerPlayerId"), false},
                      Case{"FieldUnknownVisibility", set("/payload/card/visibility", "secret"), false},
                      Case{"FieldNotRecord", set("/payload/count", 3), false},
                      Case{"HiddenAudienceHiddenFields",
                           both(set("/audience", {{"visibility", "hidden"}}),
                                set("/payload", {{"secret", {{"visibility", "hidden"}}}})),
                           true},
                      Case{"HiddenAudiencePublicField", set("/audience", {{"visibility", "hidden"}}), false},
                      Case{"OwnerAudienceOwnField", set("/audience", kOwnerOnlyP1), true},
                      Case{"OwnerAudienceThirdPartyField", set("/audience", kOwnerOnlyP2), false}),
    caseName);

// One row of the addressing table. An empty viewer stands for a spectator, who has no seat and so
// owns nothing.
struct AddressingCase {
  const char* name;
  Edit edit;
  std::optional<std::string> viewer;
  bool addressed;
};

class V2EventAddressingTest : public ::testing::TestWithParam<AddressingCase> {};

TEST_P(V2EventAddressingTest, ShowsNothingOwnerOnlyToAnotherSeat) {
  Json event = baseEvent();
  if (GetParam().edit) GetParam().edit(event);
  // The row owns its viewer as a string; it is converted here, and an empty one stays empty
  // instead of becoming a player with a blank id.
  const Viewer viewer = GetParam().viewer ? Viewer(*GetParam().viewer) : std::nullopt;
  EXPECT_EQ(isAddressedToViewer(event, viewer), GetParam().addressed);
}

// Removes p1's card, the field that would block other viewers on its own. Without this edit the
// audience rows for p2 and spectators would fail because of the card and prove nothing about the
// audience.
const Edit kPublicOnly = erase("/payload/card");

// The first rows keep the card: a single owner-only field withholds the whole event from p2 and
// from spectators, although the audience is public. The others drop the card, so the audience
// alone decides. A hidden audience shuts out p1 too, and an owner-only one admits just its owner.
INSTANTIATE_TEST_SUITE_P(
    Leaks, V2EventAddressingTest,
    ::testing::Values(
        AddressingCase{"OwnFieldToOwner", nullptr, "p1", true},
        AddressingCase{"OwnerFieldToOpponent", nullptr, "p2", false},
        AddressingCase{"OwnerFieldToSpectator", nullptr, std::nullopt, false},
        AddressingCase{"PublicToSpectator", kPublicOnly, std::nullopt, true},
        AddressingCase{"PublicToOpponent", kPublicOnly, "p2", true},
        AddressingCase{"HiddenAudienceToAnyone", both(kPublicOnly, set("/audience", {{"visibility", "hidden"}})), "p1",
                       false},
        AddressingCase{"OwnerAudienceToOwner", both(kPublicOnly, set("/audience", kOwnerOnlyP1)), "p1", true},
        AddressingCase{"OwnerAudienceToOpponent", both(kPublicOnly, set("/audience", kOwnerOnlyP1)), "p2", false},
        AddressingCase{"OwnerAudienceToSpectator", both(kPublicOnly, set("/audience", kOwnerOnlyP1)), std::nullopt,
                       false}),
    [](const ::testing::TestParamInfo<AddressingCase>& info) { return std::string(info.param.name); });

// Values without audience or payload hide nothing, so they count as addressed to the viewer,
// although none of them is an event. A positive answer from this check therefore says nothing
// about the form; callers need the other check for that.
TEST(V2EventAddressingTest, AnswersForAnyValue) {
  for (const Json& value : {Json(), Json(3), Json::array(), Json::object()}) {
    EXPECT_TRUE(isAddressedToViewer(value, "p1"));
    EXPECT_FALSE(isV2Event(value));
  }
}

TEST(V2EmbeddedEventTest, LooserThanAnEventButJustAsDiscreet) {
  Json embedded = baseEvent();
  // A sequence number of 0 and an unknown key each break the strict form, but the embedded check
  // tolerates both.
  embedded["seq"] = 0;
  embedded["note"] = "kept";
  EXPECT_TRUE(isEmbeddedEvent(embedded, "p1"));
  EXPECT_FALSE(isV2Event(embedded));
  // The looser form does not loosen secrecy: p1's card still keeps the event from p2 and from a
  // viewer without a seat.
  EXPECT_FALSE(isEmbeddedEvent(embedded, "p2"));
  EXPECT_FALSE(isEmbeddedEvent(embedded, std::nullopt));
}

}  // namespace
}  // namespace lumenfall::v2::testing
