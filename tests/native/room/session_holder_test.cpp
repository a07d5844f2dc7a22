// The controller's hold on the room session: last error with its revision, merged projection and
// events, room request outcomes, the stored session and the facts for navigation.
#include "client/app/room_protocol/room_session_holder.h"

#include "client/platform/fake/scripted_http.h"
#include "client/room/session_resume_record.h"
#include "tests/native/room/session_harness.h"

namespace lumenfall::room::testing {
namespace {

// Drives the holder over a whole fake platform, with the message builders from the harness. There
// is no SetUp(): tests call make() themselves so that one can fill the storage first.
class RoomSessionHolderTest : public ::testing::Test {
 protected:
  void make() {
    holder = std::make_unique<app::RoomSessionHolder>(platform, kServer, [this] { ++changes; });
  }
  platform::ScriptedSocketPeer& socket() { return sockets.last(); }
  void deliver(const Json& message) { socket().pushMessage(message.dump()); }
  void enterRoom(const Json& room) {
    // An empty address stands for the default given in make(), kServer.
    ASSERT_TRUE(holder->connect(""));
    socket().pushOpen();
    deliver(welcomeJson(sessionJson()));
    deliver(room);
  }

  platform::MemoryStorage local;
  platform::MemoryStorage session;
  platform::ManualTimers timers;
  platform::ScriptedHttp http;
  platform::SeededRandom random;
  platform::ScriptedSocketFactory sockets;
  // Members are initialised in order of declaration, so the platform has to follow the parts it is
  // built from and precede the holder that uses it.
  platform::Platform platform{local, session, nullptr, timers, http, random, "lumenfall://app", sockets};
  std::unique_ptr<app::RoomSessionHolder> holder;
  int changes = 0;
};

TEST_F(RoomSessionHolderTest, EveryErrorBumpsTheRevisionAndConnectClearsIt) {
  make();
  EXPECT_FALSE(holder->session().pass());
  EXPECT_FALSE(holder->session().pass());
  // Both refusals give the same text, so the text alone could not show that a second error came;
  // the revision can.
  EXPECT_EQ(holder->errorRevision(), 2u);
  EXPECT_EQ(holder->lastError(), std::string(kNoProjectionText));
  EXPECT_GT(changes, 0);
  holder->connect("  ");
  EXPECT_FALSE(holder->lastError().has_value());
  EXPECT_EQ(socket().url(), kServer) << "an empty address means the default";
}

TEST_F(RoomSessionHolderTest, ProjectionOnlyMovesForwardAndEventsMergeBySeq) {
  make();
  enterRoom(roomJson("playing"));
  Json projection = demoProjectionJson(5, 3);
  deliver(projection);
  ASSERT_TRUE(holder->projection().has_value());
  EXPECT_EQ(holder->projection()->version, 5);

  // Builds an events answer: nextEventSeq is the last seq listed, or after itself when the list is
  // empty.
  const auto events = [](std::int64_t after, std::vector<std::int64_t> seqs) {
    Json list = Json::array();
    for (auto seq : seqs) {
      list.push_back({{"type", "turn-started"},
                      {"seq", seq},
                      {"turnNumber", 1},
                      {"activePlayerId", "p1"},
                      {"playerId", "p1"},
                      {"mana", 1}});
    }
    return Json{{"type", "events"},       {"roomId", "r1"},
                {"afterEventSeq", after}, {"nextEventSeq", seqs.empty() ? after : seqs.back()},
                {"version", 5},           {"events", list}};
  };
  deliver(events(3, {4, 5}));
  // Overlaps the batch before it at 5. Merging by seq gives 4, 5, 6 and not a second 5, hence the
  // size of 3.
  deliver(events(4, {5, 6}));
  ASSERT_EQ(holder->events().size(), 3u);
  EXPECT_EQ(holder->events().front().seq, 4);
  EXPECT_EQ(holder->events().back().seq, 6);
  deliver(events(6, {}));
  EXPECT_EQ(holder->events().size(), 3u) << "an answer with nothing new keeps the log";
  deliver(events(6, {7}));
  EXPECT_EQ(holder->events().back().seq, 7);
}

TEST_F(RoomSessionHolderTest, ReceiptClearsTheLastRoomRequestFailure) {
  make();
  enterRoom(roomJson("waiting"));
  ASSERT_TRUE(holder->session().setReady(true));
  // Nothing answers setReady(), so reaching the confirmation time turns it into a failure. The
  // second request is tracked, since its id is needed to answer it.
  timers.advance(kConfirmationTimeoutMs);
  ASSERT_TRUE(holder->lastRoomRequestFailure().has_value());
  const auto requestId = holder->session().setReadyTracked(true);
  ASSERT_TRUE(requestId.has_value());
  deliver(Json{{"type", "request-result"}, {"requestId", *requestId}, {"ok", true}});
  EXPECT_FALSE(holder->lastRoomRequestFailure().has_value());
  EXPECT_TRUE(holder->lastRoomRequestReceipt().has_value());
}

TEST_F(RoomSessionHolderTest, StoredSessionIsShownUntilConnecting) {
  // Written before make(), so the holder finds it. It names kServer itself, so its disappearance
  // below comes from connecting and not from a change of server.
  storeResumeRecord(session, HeldSession{"r9", "p1", "t1", kServer});
  make();
  ASSERT_TRUE(holder->storedSession().has_value());
  EXPECT_EQ(holder->storedSession()->roomId, "r9");
  holder->connect(kServer);
  EXPECT_FALSE(holder->storedSession().has_value());
}

TEST_F(RoomSessionHolderTest, FactsFollowTheSession) {
  make();
  enterRoom(roomJson("waiting"));
  // The facts are a value taken at this moment; after leave() the function has to be called again
  // to see the room gone.
  const app::RoomSessionFacts facts = app::roomSessionFacts(*holder);
  EXPECT_TRUE(facts.socketConnected);
  EXPECT_TRUE(facts.handshakeComplete);
  EXPECT_EQ(facts.roomId, "r1");
  EXPECT_EQ(facts.roomStatus, "waiting");
  EXPECT_FALSE(facts.duelProjectionHeld);
  holder->leave();
  EXPECT_FALSE(app::roomSessionFacts(*holder).roomId.has_value());
}

}  // namespace
}  // namespace lumenfall::room::testing
