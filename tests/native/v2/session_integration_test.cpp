// Two protocol v2 sessions against the practice room service over real loopback sockets: they meet in
// a room, start a match and play; a connection cut mid-match takes its seat again with the missed
// events, and a repeated command id runs once.
#include <gtest/gtest.h>

#include "client/platform/fake/memory_storage.h"
#include "client/v2/client_messages.h"
#include "client/v2/session.h"
#include "tests/native/server/practice_server_harness.h"
#include "tests/native/support/beast_web_socket.h"
#include "tests/native/support/real_time_loop.h"
#include "tests/native/v2/session_rig.h"

namespace lumenfall::v2::testing {
namespace {

using namespace std::chrono_literals;
using lumenfall::testing::BeastWebSocketFactory;
using lumenfall::testing::RealTimeLoop;

// A starter deck of the practice service, in the printings its catalogue holds.
cards::DeckWire starterDeck(std::size_t which) {
  const Json zones = lumenfall::server::testing::starterDeckWire(which);
  cards::DeckWire deck;
  for (const cards::DeckZone zone : cards::kDeckZones) {
    const std::string name(cards::deckZoneName(zone));
    if (!zones.contains(name)) continue;
    for (const Json& entry : zones[name]) {
      deck.zones[static_cast<std::size_t>(zone)].push_back({entry["cardId"], entry["quantity"].get<std::int64_t>()});
    }
  }
  return deck;
}

struct V2Player {
  V2Player(RealTimeLoop& loop, const std::string& address) : sockets(loop) {
    V2SessionOptions options;
    options.serverUrl = address;
    options.diagnosticStorage = &storage;
    session = V2Session::create(options, {sockets, loop}).value();
    session->start();
  }
  const V2SessionSnapshot& snapshot() const { return session->snapshot(); }
  bool connected() const { return snapshot().state.connectionStatus == V2ConnectionStatus::Connected; }
  const Json* projection() const { return snapshot().state.projection.get(); }
  // The state version of the projection held: the store's own counter also moves with events and
  // receipts, before the projection that shows their outcome has arrived.
  std::int64_t projectionVersion() const {
    return projection() ? (*projection())["stateVersion"].get<std::int64_t>() : 0;
  }
  std::string playerId() const { return snapshot().session ? snapshot().session->playerId : std::string(); }

  platform::MemoryStorage storage;
  BeastWebSocketFactory sockets;
  std::unique_ptr<V2Session> session;
};

// The simplest command the projection offers this player: keep the opening hand, the first option
// of a choice of theirs, pass, end the turn.
std::optional<Json> offeredCommand(const Json& projection, const std::string& me) {
  if (projection["phase"] == "ended") return std::nullopt;
  if (projection["phase"] == "setup") {
    if (projection["activePlayerId"] != me) return std::nullopt;
    return mulliganCommand({});
  }
  const Json& choice = projection["pendingChoice"];
  if (choice["status"] == "pending") {
    if (choice["ownerPlayerId"] != me) return std::nullopt;
    const Json& option = choice["options"][0];
    return Json{{"type", "choose"},
                {"choiceId", choice["choiceId"]},
                {"stateVersion", choice["stateVersion"]},
                {"answer", option.contains("objectRef") ? Json::array({option["objectRef"]}) : Json(option["id"])}};
  }
  const Json options = projection.value("actionOptions", Json::object());
  if (options.value("canPass", false)) return passCommand();
  if (options.value("canEndTurn", false)) return endTurnCommand();
  return std::nullopt;
}

class V2SessionIntegration : public ::testing::Test {
 protected:
  std::string address() const { return "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws"; }
  bool run(const std::function<bool()>& done) { return loop.runUntil(done, 10s); }

  template <typename T>
  V2Outcome<T> await(const std::function<void(std::function<void(const V2Outcome<T>&)>)>& start) {
    std::optional<V2Outcome<T>> outcome;
    start([&outcome](const V2Outcome<T>& value) { outcome = value; });
    EXPECT_TRUE(run([&] { return outcome.has_value(); }));
    return outcome.value_or(V2Outcome<T>(core::fail("no answer")));
  }
  V2Outcome<V2Room> roomRequest(const std::function<void(V2RoomDone)>& start) { return await<V2Room>(start); }
  V2Outcome<V2CommandReceipt> command(V2Player& player, const Json& record) {
    return await<V2CommandReceipt>([&](V2CommandDone done) { player.session->sendCommand(record, std::move(done)); });
  }

  // Both seated in one room with decks submitted and ready, and both holding the first projection.
  void startMatch(V2Player& host, V2Player& guest) {
    ASSERT_TRUE(run([&] { return host.connected() && guest.connected(); }));
    const auto created = roomRequest([&](V2RoomDone done) { host.session->createRoom("甲", std::move(done)); });
    ASSERT_TRUE(created.ok()) << created.error();
    const std::string roomId = created.value().roomId;
    const auto joined = roomRequest([&](V2RoomDone done) { guest.session->joinRoom(roomId, "乙", std::move(done)); });
    ASSERT_TRUE(joined.ok()) << joined.error();
    ASSERT_TRUE(run([&] { return !host.playerId().empty() && !guest.playerId().empty(); }));
    // Each room request names the room version its sender saw last: both must have seen the last change.
    const auto roomsAgree = [&] {
      return host.snapshot().room && guest.snapshot().room &&
             host.snapshot().room->roomVersion == guest.snapshot().room->roomVersion;
    };
    ASSERT_TRUE(run(roomsAgree));
    for (V2Player* player : {&host, &guest}) {
      const std::size_t which = player == &host ? 0 : 1;
      const auto submitted =
          roomRequest([&](V2RoomDone done) { player->session->submitDeck(starterDeck(which), std::move(done)); });
      ASSERT_TRUE(submitted.ok()) << submitted.error();
      ASSERT_TRUE(run(roomsAgree));
    }
    for (V2Player* player : {&host, &guest}) {
      const auto ready = roomRequest([&](V2RoomDone done) { player->session->setReady(true, std::move(done)); });
      ASSERT_TRUE(ready.ok()) << ready.error();
      ASSERT_TRUE(run(roomsAgree));
    }
    ASSERT_TRUE(run([&] { return host.projection() && guest.projection(); }));
  }
  bool matchStarted(const V2Player& host, const V2Player& guest) const {
    return host.projection() && guest.projection();
  }

  // The player the projections offer a command to, with that command.
  std::optional<std::pair<V2Player*, Json>> nextMove(V2Player& host, V2Player& guest) {
    for (V2Player* player : {&host, &guest}) {
      if (!player->projection()) continue;
      if (auto record = offeredCommand(*player->projection(), player->playerId())) {
        return std::make_pair(player, std::move(*record));
      }
    }
    return std::nullopt;
  }

  // Plays `count` offered commands, each accepted, waiting for both sides to catch up after each.
  void play(V2Player& host, V2Player& guest, int count) {
    for (int i = 0; i < count; ++i) {
      auto move = nextMove(host, guest);
      ASSERT_TRUE(move) << "nothing offered at step " << i;
      const auto receipt = command(*move->first, move->second);
      ASSERT_TRUE(receipt.ok()) << receipt.error() << " for " << move->second.dump() << " by "
                                << move->first->playerId() << " host " << host.playerId() << " guest "
                                << guest.playerId() << " active " << (*move->first->projection())["activePlayerId"]
                                << " phase " << (*move->first->projection())["phase"];
      EXPECT_TRUE(receipt.value().accepted);
      const std::int64_t version = receipt.value().stateVersion;
      ASSERT_TRUE(run([&] { return host.projectionVersion() >= version && guest.projectionVersion() >= version; }));
    }
  }

  lumenfall::server::testing::RunningServer server;
  RealTimeLoop loop;
};

TEST_F(V2SessionIntegration, TwoPlayersMeetSubmitReadyAndPlay) {
  V2Player host(loop, address());
  V2Player guest(loop, address());
  startMatch(host, guest);
  ASSERT_TRUE(matchStarted(host, guest));
  EXPECT_NE(host.playerId(), guest.playerId());
  EXPECT_EQ((*host.projection())["viewerPlayerId"], host.playerId());
  EXPECT_EQ((*guest.projection())["viewerPlayerId"], guest.playerId());
  play(host, guest, 4);
  EXPECT_EQ(host.snapshot().state.eventSeq, guest.snapshot().state.eventSeq);
  EXPECT_FALSE(host.snapshot().error) << *host.snapshot().error;
  EXPECT_FALSE(guest.snapshot().error) << *guest.snapshot().error;
}

TEST_F(V2SessionIntegration, ACutConnectionTakesItsSeatAgainWithTheMissedEvents) {
  V2Player host(loop, address());
  V2Player guest(loop, address());
  startMatch(host, guest);
  ASSERT_TRUE(matchStarted(host, guest));
  play(host, guest, 2);

  // The player not on move loses the connection while the other plays on: on its return it must
  // hear of what happened meanwhile.
  auto move = nextMove(host, guest);
  ASSERT_TRUE(move);
  V2Player& away = move->first == &host ? guest : host;
  const std::string awayId = away.playerId();
  const std::int64_t seenBefore = away.snapshot().state.eventSeq;
  away.sockets.dropNewest();
  ASSERT_TRUE(run([&] { return !away.connected(); }));
  const auto receipt = command(*move->first, move->second);
  ASSERT_TRUE(receipt.ok()) << receipt.error();
  const std::int64_t missedUpTo = receipt.value().eventSeq;
  ASSERT_GT(missedUpTo, seenBefore);
  ASSERT_TRUE(run([&] { return away.connected() && away.snapshot().state.eventSeq >= missedUpTo; }));
  EXPECT_EQ(away.playerId(), awayId) << "the same seat";
  EXPECT_FALSE(away.snapshot().error) << *away.snapshot().error;

  // A command whose connection is cut right after sending completes exactly once after the return.
  // The returning seat's projection may still be on its way: wait until someone is offered a move.
  ASSERT_TRUE(run([&] { return nextMove(host, guest).has_value(); }));
  move = nextMove(host, guest);
  ASSERT_TRUE(move);
  Json record = move->second;
  record["commandId"] = "cut-command-1";
  std::optional<V2Outcome<V2CommandReceipt>> outcome;
  int answers = 0;
  move->first->session->sendCommand(record, [&](const V2Outcome<V2CommandReceipt>& value) {
    outcome = value;
    ++answers;
  });
  move->first->sockets.dropNewest();
  ASSERT_TRUE(run([&] { return outcome.has_value(); }));
  ASSERT_TRUE((*outcome).ok()) << (*outcome).error();
  const std::int64_t afterCut = (*outcome).value().stateVersion;
  ASSERT_TRUE(run([&] { return host.projectionVersion() >= afterCut && guest.projectionVersion() >= afterCut; }));
  // Asked again under the same id, the server repeats its answer without running it again.
  const auto repeated = command(*move->first, record);
  ASSERT_TRUE(repeated.ok()) << repeated.error();
  EXPECT_TRUE(repeated.value().duplicate);
  EXPECT_EQ(repeated.value().stateVersion, afterCut);
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace lumenfall::v2::testing
