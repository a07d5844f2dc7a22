// Every message this client sends, as the server reads it.
#include <gtest/gtest.h>

#include "client/v2/client_messages.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

// Compares the JSON from each message builder with the complete expected object, so a missing key
// fails a test just as a surplus one does. Session and room messages are checked as they go out.
// Game commands take a longer path: a builder makes the bare record, a second step adds the
// command id and state version, and a last one wraps the result in a command message. Destinations
// are also read back from their JSON form.
TEST(V2ClientMessagesTest, HelloResumesOnlyWithASeat) {
  // Without a session there is nothing to resume, so the event number 12 is left out of the
  // message.
  EXPECT_EQ(helloMessage(std::nullopt, 12), Json::parse(R"({"type":"hello","protocolVersion":"2.0.0"})"));
  // A negative event number is raised to 0 before it is sent.
  EXPECT_EQ(helloMessage(V2SessionInfo{"room-1", "p1", "token"}, -3),
            Json::parse(R"({"type":"hello","protocolVersion":"2.0.0","roomId":"room-1","resumeToken":"token",
                            "afterEventSeq":0})"));
}

// Room changes carry the room version the client expects, and each request carries its own request
// id. The ruleset id in the create request is not a parameter; the builder supplies it.
TEST(V2ClientMessagesTest, RoomRequests) {
  EXPECT_EQ(
      createRoomMessage("晨星", "r-1"),
      Json::parse(R"({"type":"create-room","playerName":"晨星","rulesetId":"lumenfall-duel","requestId":"r-1"})"));
  EXPECT_EQ(joinRoomMessage("room-1", "暮影", "r-2"),
            Json::parse(R"({"type":"join-room","roomId":"room-1","playerName":"暮影","requestId":"r-2"})"));
  EXPECT_EQ(setReadyMessage(4, true, "r-3"),
            Json::parse(R"({"type":"set-ready","expectedRoomVersion":4,"ready":true,"requestId":"r-3"})"));

  cards::DeckWire deck;
  // The zones are indexed by the enum's number, hence the cast. Only the two filled here appear in
  // the message; empty zones are left out.
  deck.zones[static_cast<std::size_t>(cards::DeckZone::MainDeck)] = {{"c-1", 3}, {"c-2", 1}};
  deck.zones[static_cast<std::size_t>(cards::DeckZone::Legend)] = {{"c-legend", 1}};
  EXPECT_EQ(submitDeckMessage(5, deck, "r-4"), Json::parse(R"({"type":"submit-deck","expectedRoomVersion":5,
              "deck":{"mainDeck":[{"cardId":"c-1","quantity":3},{"cardId":"c-2","quantity":1}],
                      "legend":[{"cardId":"c-legend","quantity":1}]},"requestId":"r-4"})"));
}

TEST(V2ClientMessagesTest, CommandRecords) {
  const V2Destination field{V2Destination::Kind::Battlefield, "bf-1"};
  const V2Destination base{V2Destination::Kind::Base, "p1"};
  // A missing destination and an empty target list drop their keys instead of sending null or an
  // empty array.
  EXPECT_EQ(playCommand("o-1", std::nullopt, {}), Json::parse(R"({"type":"play","cardObjectId":"o-1"})"));
  // The second target has no zone entry, so its zoneEntryId key is absent as well.
  EXPECT_EQ(playCommand("o-1", field, {{"o-2", 4}, {"o-3", std::nullopt}}),
            Json::parse(R"({"type":"play","cardObjectId":"o-1",
                            "destination":{"kind":"battlefield","battlefieldId":"bf-1"},
                            "targets":[{"kind":"object","objectId":"o-2","zoneEntryId":4},
                                       {"kind":"object","objectId":"o-3"}]})"));
  // A move writes the same destination differently from a play: zone and locationId under to,
  // instead of kind and battlefieldId under destination.
  EXPECT_EQ(moveCommand("o-1", field),
            Json::parse(R"({"type":"move","objectId":"o-1","to":{"zone":"battlefield","locationId":"bf-1"}})"));
  EXPECT_EQ(moveCommand("o-1", base),
            Json::parse(R"({"type":"move","objectId":"o-1","to":{"zone":"base","playerId":"p1"}})"));
  // An empty selection is still sent as an empty array, unlike the empty targets of a play.
  EXPECT_EQ(mulliganCommand({}), Json::parse(R"({"type":"mulligan","selectedObjectIds":[]})"));
  EXPECT_EQ(runeEnergyCommand("r-1", 2), Json::parse(R"({"type":"rune-energy","runeObjectId":"r-1","zoneEntryId":2})"));
  EXPECT_EQ(runePowerCommand("r-1", 2), Json::parse(R"({"type":"rune-power","runeObjectId":"r-1","zoneEntryId":2})"));
  EXPECT_EQ(combatDamageCommand("cb-1", {{"u-1", 1}, {"u-2", 2}}),
            Json::parse(R"({"type":"combat-damage","combatId":"cb-1",
                            "assignments":[{"unitObjectId":"u-1","amount":1},{"unitObjectId":"u-2","amount":2}]})"));
  // These commands consist of their type alone; the id and version are added by the identity step.
  for (const auto& [command, type] : {std::pair{passCommand(), "pass"}, std::pair{endTurnCommand(), "end-turn"},
                                      std::pair{advanceCommand(), "advance"}, std::pair{concedeCommand(), "concede"}}) {
    EXPECT_EQ(command, Json({{"type", type}}));
  }
}

TEST(V2ClientMessagesTest, IdentityFillsOnlyWhatIsMissing) {
  const Json filled = withCommandIdentity(passCommand(), "desktop-v2-command-1-1", 7);
  EXPECT_EQ(filled["commandId"], "desktop-v2-command-1-1");
  EXPECT_EQ(filled["stateVersion"], 7);
  // Values already in the record win: c and 3 stay although x and 9 are offered. A choose command
  // thus keeps the version of the choice it answers.
  const Json own = withCommandIdentity({{"type", "choose"}, {"commandId", "c"}, {"stateVersion", 3}}, "x", 9);
  EXPECT_EQ(own["commandId"], "c");
  EXPECT_EQ(own["stateVersion"], 3);
  EXPECT_EQ(commandMessage(filled), Json({{"type", "command"}, {"protocolVersion", "2.0.0"}, {"command", filled}}));
}

// Writing a destination and reading it back must give the same value for both kinds. A location of
// another kind, such as hand, yields no destination.
TEST(V2ClientMessagesTest, DestinationsRoundTrip) {
  for (const V2Destination& destination :
       {V2Destination{V2Destination::Kind::Base, "p2"}, V2Destination{V2Destination::Kind::Battlefield, "bf-2"}}) {
    EXPECT_EQ(destinationOf(locationJson(destination)), destination);
  }
  EXPECT_FALSE(destinationOf(Json({{"kind", "hand"}, {"playerId", "p1"}})).has_value());
}

}  // namespace
}  // namespace lumenfall::v2::testing
