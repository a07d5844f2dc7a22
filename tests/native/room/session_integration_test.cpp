// Room sessions against the practice room service over real loopback WebSockets: two players meet in
// a room, chat through a dropped connection, resume, and lose a seat taken from another connection.
#include <gtest/gtest.h>

#include <cstdio>

#include "client/platform/fake/memory_storage.h"
#include "client/room/room_session_client.h"
#include "client/room/session_error_texts.h"
#include "tests/native/server/practice_server_harness.h"
#include "tests/native/support/beast_web_socket.h"
#include "tests/native/support/real_time_loop.h"

namespace lumenfall::room {
namespace {

using namespace std::chrono_literals;
using lumenfall::testing::BeastWebSocketFactory;
using lumenfall::testing::RealTimeLoop;

// UUIDs that differ between players, so their chat message ids never collide.
class PlayerUuids : public platform::RandomSource {
 public:
  // Two players given the same number would produce identical ids, so each Player in a test needs
  // its own.
  explicit PlayerUuids(unsigned player) : player_(player) {}
  // The buffer holds the 36 characters of a UUID and the terminator. Player 1's first id is
  // 00000001-0000-4000-8000-000000000001 and the next one ends in 2, because the count is raised
  // before it is printed.
  std::string randomUuid() override {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012u", player_, ++count_);
    return text;
  }
  double random() override { return 0.5; }

 private:
  unsigned player_;
  unsigned count_ = 0;
};

struct Player {
  // The error handler captures this, so a Player must stay where it was constructed.
  Player(RealTimeLoop& loop, unsigned id, platform::MemoryStorage storage = {})
      : session(std::move(storage)), uuids(id), sockets(loop) {
    RoomSessionHandlers handlers;
    handlers.onError = [this](const std::string& text) { errors.push_back(text); };
    client = std::make_unique<RoomSessionClient>(RoomSessionServices{session, loop, uuids, sockets, ""},
                                                 std::move(handlers));
  }
  bool ready() const { return client->connectionStatus() == ConnectionStatus::Connected; }
  // Keeps the order of the client's own message list, so comparing the result with an expected
  // list also catches reordering, gaps and repeats.
  std::vector<std::string> chatTexts() const {
    std::vector<std::string> texts;
    for (const auto& message : client->state().chatMessages) texts.push_back(message.text);
    return texts;
  }

  // Members are destroyed in reverse order, so the client, declared last, goes first, while the
  // storage, ids and sockets it was built with still exist.
  platform::MemoryStorage session;
  PlayerUuids uuids;
  BeastWebSocketFactory sockets;
  std::vector<std::string> errors;
  std::unique_ptr<RoomSessionClient> client;
};

class RoomSessionIntegration : public ::testing::Test {
 protected:
  std::string address() const { return "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws"; }
  // Both players share this loop, so waiting on one of them also moves the other's traffic. The
  // limit is 10 seconds of real time.
  bool run(const std::function<bool()>& done) { return loop.runUntil(done, 10s); }

  // Both players connected and seated in one room, each seeing the other.
  void meet(Player& host, Player& guest) {
    ASSERT_TRUE(host.client->connect(address()));
    ASSERT_TRUE(run([&] { return host.ready(); }));
    ASSERT_TRUE(host.client->createRoom("甲", "synthetic-demo"));
    // The guest needs the room id from the host's session, so the room must exist before the join
    // below reads it.
    ASSERT_TRUE(run([&] { return host.client->state().roomVersion.has_value(); }));
    ASSERT_TRUE(guest.client->connect(address()));
    ASSERT_TRUE(run([&] { return guest.ready(); }));
    ASSERT_TRUE(guest.client->joinRoom("乙", host.client->state().session->roomId));
    // Each client learns of the join through its own connection, so one roster can reach two
    // entries before the other.
    ASSERT_TRUE(run([&] {
      return guest.client->state().roomRoster && guest.client->state().roomRoster->size() == 2 &&
             host.client->state().roomRoster && host.client->state().roomRoster->size() == 2;
    }));
  }

  // Waiting for the confirmation fixes the order of messages between players. False means that the
  // client refused the text or that it was still pending at the time limit.
  bool say(Player& player, const std::string& text) {
    if (!player.client->sendChat(text)) return false;
    return run([&] { return !player.client->state().pendingChat.has_value(); });
  }

  lumenfall::server::testing::RunningServer server;
  RealTimeLoop loop;
};

TEST_F(RoomSessionIntegration, ChatSurvivesADroppedConnectionWithoutLossOrDuplicates) {
  Player host(loop, 1);
  Player guest(loop, 2);
  meet(host, guest);
  ASSERT_TRUE(say(host, "一"));
  ASSERT_TRUE(say(guest, "二"));

  const std::string playerBefore = host.client->state().session->playerId;
  // The loop does not run between this send and the drop, so the client cannot have handled a
  // confirmation and the message is still pending when the connection goes.
  ASSERT_TRUE(host.client->sendChat("三"));
  host.sockets.dropNewest();
  // Seeing Reconnecting first proves that the client noticed the drop, so the readiness awaited
  // next belongs to a new connection.
  ASSERT_TRUE(run([&] { return host.client->state().status == SessionStatus::Reconnecting; }));
  ASSERT_TRUE(run([&] { return host.ready() && !host.client->state().pendingChat.has_value(); }));
  EXPECT_EQ(host.client->state().session->playerId, playerBefore) << "the session was resumed";

  ASSERT_TRUE(say(guest, "四"));
  ASSERT_TRUE(say(host, "五"));
  const std::vector<std::string> expected = {"一", "二", "三", "四", "五"};
  // A lost message would leave four entries and a resend stored twice would give six, so equality
  // with the five rules out both.
  EXPECT_TRUE(run([&] { return host.chatTexts() == expected && guest.chatTexts() == expected; }))
      << "host saw " << host.chatTexts().size() << ", guest saw " << guest.chatTexts().size();
}

TEST_F(RoomSessionIntegration, SeatTakenFromAnotherConnectionStopsTheFirst) {
  Player host(loop, 1);
  Player guest(loop, 2);
  meet(host, guest);

  // A copy, because the host's own session is empty by the time the test ends.
  const HeldSession seat = *host.client->state().session;
  // A reload elsewhere: the same resume record in another window's session storage.
  Player again(loop, 3, host.session);
  // No connect call comes first: resuming from the copied storage has to open the connection
  // itself.
  ASSERT_TRUE(again.client->resumeStoredSession());
  ASSERT_TRUE(run([&] { return again.ready(); }));
  EXPECT_EQ(again.client->state().session, seat);

  // Unlike the dropped connection in the test above, losing the seat ends in Disconnected, with
  // the session forgotten.
  ASSERT_TRUE(run([&] { return host.client->state().status == SessionStatus::Disconnected; }));
  EXPECT_NE(std::find(host.errors.begin(), host.errors.end(), std::string(kSessionReplacedText)), host.errors.end());
  EXPECT_FALSE(host.client->state().session.has_value());
  // Keeps the loop running a while longer, so that a reconnection scheduled after the loss would
  // have time to change the status.
  loop.runFor(1200ms);
  EXPECT_EQ(host.client->state().status, SessionStatus::Disconnected) << "no automatic reconnection";
}

}  // namespace
}  // namespace lumenfall::room
