// Receipts, store packet envelopes, the classification of every server message and the whole-frame
// refusal lumenfall-inspect reports.
#include <gtest/gtest.h>

#include "client/v2/server_messages.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

// Holds no state of its own. Each parameter supplies an edit and the expected verdict, so a new
// receipt rule needs just another row in the table below.
class V2ReceiptTest : public ::testing::TestWithParam<Case> {};

// Applies one edit to the base receipt and puts the result to both entry points. The yes/no check
// and the reader have to agree, otherwise a receipt could pass the guard and still fail to be
// read.
TEST_P(V2ReceiptTest, JudgesTheWholeReceipt) {
  Json receipt = baseReceipt();
  // The Valid row has no edit, so the call has to be guarded.
  if (GetParam().edit) GetParam().edit(receipt);
  EXPECT_EQ(isV2CommandReceipt(receipt), GetParam().accepted);
  EXPECT_EQ(readV2CommandReceipt(receipt).has_value(), GetParam().accepted);
}

// The rows pin the edges of each field. A commandId may have 256 characters but not 257, and may
// have spaces around it but not consist of them alone. The rejection key has to be present, and a
// text there can be neither empty nor 257 long. A duplicate of 0 is refused because a number does
// not stand in for a boolean, and one unknown key spoils the whole receipt.
INSTANTIATE_TEST_SUITE_P(
    Receipts, V2ReceiptTest,
    ::testing::Values(
        Case{"Valid", nullptr, true},
        Case{"Rejected", both(set("/accepted", false), set("/rejection", "not your turn")), true},
        Case{"ExtraKey", set("/requestId", "r-1"), false}, Case{"MissingRejection", erase("/rejection"), false},
        Case{"OtherType", set("/type", "receipt"), false}, Case{"OtherProtocol", set("/protocolVersion", "2.0"), false},
        Case{"BlankCommandId", set("/commandId", "   "), false},
        Case{"CommandIdPadded", set("/commandId", " cmd-1 "), true},
        Case{"CommandIdOf256", set("/commandId", std::string(256, 'c')), true},
        Case{"CommandIdOf257", set("/commandId", std::string(257, 'c')), false},
        Case{"EmptyRejection", set("/rejection", ""), false},
        Case{"RejectionOf257", set("/rejection", std::string(257, 'r')), false},
        Case{"DuplicateAsNumber", set("/duplicate", 0), false}, Case{"NegativeEventSeq", set("/eventSeq", -1), false}),
    caseName);

// A plain TEST may share the name V2ReceiptTest because the parameterised cases run under the
// prefixed suite Receipts/V2ReceiptTest. The versions 8 and 6 expected here come from the base
// receipt, as only accepted and rejection are changed.
TEST(V2ReceiptTest, ReadsEveryField) {
  Json rejected = baseReceipt();
  rejected["accepted"] = false;
  rejected["rejection"] = "not your turn";
  const std::optional<V2CommandReceipt> receipt = readV2CommandReceipt(rejected);
  ASSERT_TRUE(receipt.has_value());
  EXPECT_EQ(receipt->commandId, "cmd-1");
  EXPECT_EQ(receipt->stateVersion, 8);
  EXPECT_EQ(receipt->eventSeq, 6);
  EXPECT_FALSE(receipt->accepted);
  EXPECT_EQ(receipt->rejection, "not your turn");
}

// Each refused packet breaks the envelope in one way: a missing version, an added key, a type that
// disagrees with the key holding the body, or a kind that is not meant for the store.
TEST(V2StorePacketTest, EnvelopesAreExact) {
  EXPECT_EQ(v2StorePacketKind(projectionPacket(baseProjection())), V2PacketKind::Projection);
  EXPECT_EQ(v2StorePacketKind(eventPacket(baseEvent())), V2PacketKind::Event);
  EXPECT_EQ(v2StorePacketKind(baseReceipt()), V2PacketKind::CommandReceipt);
  // The body is the store's next check, not the envelope's.
  EXPECT_TRUE(isV2StorePacket(projectionPacket(Json::object())));

  Json withoutVersion = eventPacket(baseEvent());
  withoutVersion.erase("protocolVersion");
  Json extraKey = projectionPacket(baseProjection());
  extraKey["roomId"] = "room-1";
  Json crossed = projectionPacket(baseProjection());
  crossed["type"] = "event";
  for (const Json& packet : {withoutVersion, extraKey, crossed, Json::parse(R"({"type":"welcome"})")}) {
    EXPECT_FALSE(isV2StorePacket(packet)) << packet.dump();
  }
}

// Gives false both for no message and for a message of another kind, so it suits positive checks.
// Tests that need a value to be no message at all call classifyV2ServerMessage and look at
// has_value themselves. Without a second argument the seat is empty.
template <typename Kind>
bool classifiedAs(const Json& value, const V2Seat& seat = {}) {
  const std::optional<V2ServerMessage> message = classifyV2ServerMessage(value, seat);
  // has_value has to come first, since dereferencing an empty optional is undefined.
  return message.has_value() && std::holds_alternative<Kind>(*message);
}

// The extra key is deliberate: a room tolerates unknown keys, unlike a receipt or a store
// envelope. Tests copy this constant before they change a field.
const Json kRoom = Json::parse(R"({"roomId": "room-1", "status": "waiting", "rulesetId": "lumenfall-duel",
  "roomVersion": 4, "extra": true, "players": [
    {"id": "p1", "name": "晨星", "connected": true, "ready": false, "deckSubmitted": true}]})");

TEST(V2ServerMessageTest, ClassifiesEachKind) {
  EXPECT_TRUE(classifiedAs<V2Welcome>(Json::parse(R"({"type":"welcome","protocolVersion":"2.0.0","x":1})")));
  EXPECT_TRUE(classifiedAs<V2RequestResult>(Json::parse(R"({"type":"request-result","requestId":"r","ok":true})")));
  EXPECT_TRUE(classifiedAs<V2RoomUpdate>(Json{{"type", "room"}, {"room", kRoom}}));
  EXPECT_TRUE(classifiedAs<V2ServerError>(Json::parse(R"({"type":"error","code":"room-full","message":"m"})")));
  EXPECT_TRUE(classifiedAs<V2ProjectionPacket>(projectionPacket(baseProjection())));
  EXPECT_TRUE(classifiedAs<V2EventPacket>(eventPacket(baseEvent())));
  EXPECT_TRUE(classifiedAs<V2CommandReceipt>(baseReceipt()));

  // Envelope keys are the store's business: a projection without its version is still handed on.
  Json unversioned = projectionPacket(baseProjection());
  // v2StorePacketKind refuses this same shape. The ProjectionUnversioned row further down relies
  // on the difference, as it expects the envelope guard's text and not the one for an unrecognised
  // packet.
  unversioned.erase("protocolVersion");
  EXPECT_TRUE(classifiedAs<V2ProjectionPacket>(unversioned));
}

// Optional fields may be left out but not sent as null, as the session and requestId rows show. A
// session needs its resumeToken, and a failed request-result needs more than ok set to false. The
// projection with an empty body is no message here, although isV2StorePacket accepts that
// envelope.
TEST(V2ServerMessageTest, AShapeThatFailsIsNoMessage) {
  for (const char* text : {
           R"({"type":"welcome","protocolVersion":"0.2.1"})",
           R"({"type":"welcome","protocolVersion":"2.0.0","session":null})",
           R"({"type":"welcome","protocolVersion":"2.0.0","session":{"roomId":"r","playerId":"p"}})",
           R"({"type":"request-result","requestId":"r","ok":false})",
           R"({"type":"request-result","requestId":7,"ok":true})",
           R"({"type":"room","room":{"roomId":"r"}})",
           R"({"type":"error","code":"c","message":"m","requestId":null})",
           R"({"type":"error","code":"c"})",
           R"({"type":"projection","protocolVersion":"2.0.0","projection":{}})",
           R"({"type":"pong"})",
           R"([1,2])",
       }) {
    EXPECT_FALSE(classifyV2ServerMessage(Json::parse(text), {}).has_value()) << text;
  }
}

// An empty resumeToken is still a text and is kept, while the unknown key in the session is
// ignored.
TEST(V2ServerMessageTest, ReadsWelcomeRoomAndError) {
  const auto welcome = classifyV2ServerMessage(Json::parse(R"({"type":"welcome","protocolVersion":"2.0.0",
                      "session":{"roomId":"r-1","playerId":"p1","resumeToken":"","more":1}})"),
                                               {});
  // Checks the kind before std::get, which throws when the variant holds another alternative.
  ASSERT_TRUE(welcome && std::holds_alternative<V2Welcome>(*welcome));
  EXPECT_EQ(std::get<V2Welcome>(*welcome).session, (V2SessionInfo{"r-1", "p1", ""}));

  const std::optional<V2Room> room = readV2Room(kRoom);
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ(room->status, V2RoomStatus::Waiting);
  EXPECT_EQ(room->roomVersion, 4);
  ASSERT_EQ(room->players.size(), 1u);
  EXPECT_TRUE(room->players[0].deckSubmitted);
  // Each copy spoils one field, so the refusal can come from nothing else: the status has to be a
  // known one, and the version has to be a number, not the text "4".
  Json closed = kRoom;
  closed["status"] = "closed";
  EXPECT_FALSE(isV2Room(closed));
  Json textVersion = kRoom;
  textVersion["roomVersion"] = "4";
  EXPECT_FALSE(isV2Room(textVersion));

  const auto error = classifyV2ServerMessage(
      Json::parse(R"({"type":"error","code":"room-not-found","message":"没有这个房间","requestId":"r-9"})"), {});
  ASSERT_TRUE(error && std::holds_alternative<V2ServerError>(*error));
  EXPECT_EQ(std::get<V2ServerError>(*error).requestId, "r-9");
}

const Json kConfirmation = Json::parse(R"({"type": "owner-deck-confirmation", "schema": "owner-deck-confirmation-v1",
  "roomId": "room-1", "playerId": "p1", "rulesetId": "lumenfall-duel", "roomVersion": 3, "roomEventSeq": 0,
  "catalog": {"dataVersion": "2024.2", "digest": "d"}, "deck": null})");

// Both halves of the seat have to match the message. A missing half is not a wildcard: a viewer
// with no room or no player gets no message, just like one whose value differs.
TEST(V2ServerMessageTest, OwnDeckConfirmationOnlyForTheSeat) {
  EXPECT_TRUE(classifiedAs<V2OwnDeckConfirmation>(kConfirmation, {"room-1", "p1"}));
  EXPECT_FALSE(classifyV2ServerMessage(kConfirmation, {"room-1", "p2"}).has_value());
  EXPECT_FALSE(classifyV2ServerMessage(kConfirmation, {"room-2", "p1"}).has_value());
  EXPECT_FALSE(classifyV2ServerMessage(kConfirmation, {std::nullopt, "p1"}).has_value());
  EXPECT_FALSE(classifyV2ServerMessage(kConfirmation, {"room-1", std::nullopt}).has_value());
}

// The frame is raw text instead of Json so that a row can hold something that does not parse.
struct RefusalCase {
  const char* name;
  std::string frame;
  V2Seat seat;
  // Empty means that the frame is accepted; otherwise the exact text of the refusal.
  std::optional<std::string> refusal;
};

class V2MessageRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(V2MessageRefusalTest, JudgesOneFrameForOneSeat) {
  EXPECT_EQ(v2MessageRefusal(GetParam().frame, GetParam().seat), GetParam().refusal);
}

// Works on its own copy, so the caller's value stays whole. Erasing a key that is absent does
// nothing, so a misspelt key leaves the value unbroken.
Json withoutKey(Json value, const char* key) {
  value.erase(key);
  return value;
}

// Changes just the owner of the card inside the payload. Refusing it for p1 shows that the viewer
// check looks into the payload's fields too.
Json opponentEvent() {
  Json event = baseEvent();
  event["payload"]["card"]["ownerPlayerId"] = "p2";
  return event;
}

const V2Seat kSeat{"room-1", "p1"};

// The same event passes for its owner and is refused for an empty seat, whereas a projection and a
// receipt need no seat. A confirmation for another seat gets the same text as an unknown type,
// because classification yields no message for it.
INSTANTIATE_TEST_SUITE_P(
    Frames, V2MessageRefusalTest,
    ::testing::Values(
        RefusalCase{"Welcome", R"({"type":"welcome","protocolVersion":"2.0.0"})", {}, std::nullopt},
        RefusalCase{"NotJson", "{", kSeat, "V2 服务端返回了无效 JSON。"},
        RefusalCase{"UnknownType", R"({"type":"pong"})", kSeat, "V2 服务端返回了未识别数据包。"},
        RefusalCase{"Projection", projectionPacket(baseProjection()).dump(), {}, std::nullopt},
        RefusalCase{"ProjectionBroken", projectionPacket(withoutKey(baseProjection(), "phase")).dump(), kSeat,
                    "Projection failed the protocol v2 guard"},
        RefusalCase{"ProjectionUnversioned", withoutKey(projectionPacket(baseProjection()), "protocolVersion").dump(),
                    kSeat, "Server packet failed the protocol v2 guard"},
        RefusalCase{"EventToOwner", eventPacket(baseEvent()).dump(), kSeat, std::nullopt},
        RefusalCase{"EventToSpectator", eventPacket(baseEvent()).dump(), {}, "Event is not addressed to this viewer"},
        RefusalCase{"EventFieldOfOpponent", eventPacket(opponentEvent()).dump(), kSeat,
                    "Event is not addressed to this viewer"},
        RefusalCase{"EventBroken", eventPacket(withoutKey(baseEvent(), "seq")).dump(), kSeat,
                    "Event failed the protocol v2 guard"},
        RefusalCase{"Receipt", baseReceipt().dump(), {}, std::nullopt},
        RefusalCase{"OwnConfirmation", kConfirmation.dump(), kSeat, std::nullopt},
        RefusalCase{"OtherSeatConfirmation", kConfirmation.dump(), V2Seat{"room-1", "p2"},
                    "V2 服务端返回了未识别数据包。"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenfall::v2::testing
