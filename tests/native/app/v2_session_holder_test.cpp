// The shell's protocol v2 session holder: when a session runs, where it connects, and the stored seat.
#include <gtest/gtest.h>

#include "client/app/protocol_v2/v2_session_holder.h"
#include "client/v2/session_resume_record.h"
#include "tests/native/support/app_fixture.h"
#include "tests/native/v2/session_rig.h"

namespace lumenfall::app {
namespace {

using v2::testing::kSeat;
using v2::testing::welcomeFrame;

// One holder over scripted sockets, manual timers and in-memory storage. The fakes are declared
// before the holder, so they are built first and destroyed last: the holder's destructor still
// closes a socket, which must exist then. The snapshot callback captures this, so a rig must stay
// where it was built.
struct HolderRig {
  platform::ScriptedSocketFactory sockets;
  platform::ManualTimers timers;
  platform::MemoryStorage storage;
  int snapshots = 0;
  std::unique_ptr<V2SessionHolder> holder;

  HolderRig() { create(); }
  // Runs again after holder.reset() to act as a restart: sockets and storage stay, so the new
  // holder finds what the old one stored.
  void create() {
    v2::V2SessionOptions defaults;
    defaults.defaultServerUrl = "ws://127.0.0.1:8787/ws";
    holder = std::make_unique<V2SessionHolder>(V2SessionHolderServices{storage, sockets, timers}, defaults,
                                               [this](const v2::V2SessionSnapshot&) { ++snapshots; });
  }
  // The newest socket, so its meaning shifts when configure() opens another. Take a reference
  // first to inspect the older one afterwards.
  platform::ScriptedSocketPeer& socket() { return sockets.last(); }
  void welcome(const std::optional<v2::V2SessionInfo>& seat) {
    socket().pushOpen();
    socket().pushMessage(welcomeFrame(seat));
  }
  // Reads the storage directly, past the holder, so a test can compare it with what storedSeat()
  // reports.
  std::optional<v2::V2SessionInfo> stored() { return v2::readV2ResumeRecord(storage); }
};

TEST(V2SessionHolder, WithoutTheSwitchOrAnAddressThereIsNoSession) {
  // Switch off with an address, then switch on without one: either lack alone keeps the session
  // from existing.
  for (const auto& [switchOn, address] :
       {std::pair<bool, std::optional<std::string>>{false, "h"}, {true, std::nullopt}}) {
    HolderRig rig;
    rig.holder->configure(switchOn, address);
    EXPECT_TRUE(rig.sockets.created.empty());
    EXPECT_EQ(rig.holder->connectionStatus(), v2::V2ConnectionStatus::Disconnected);
    EXPECT_FALSE(rig.holder->snapshot().error);
    EXPECT_EQ(rig.holder->snapshot().reconnectUrl, "");

    // With no session the callbacks must still run, and at once: no socket or timer moves before
    // the failures are read.
    v2::testing::Outcome<v2::V2Room> room;
    v2::testing::Outcome<v2::V2CommandReceipt> command;
    rig.holder->createRoom("晨星", room.callback());
    rig.holder->sendCommand(v2::Json::object(), command.callback());
    EXPECT_EQ(room.failure(), "Protocol v2 is not connected");
    EXPECT_EQ(command.failure(), "Protocol v2 is not connected");
    rig.holder->connect();
    rig.holder->leaveRoom();
    EXPECT_TRUE(rig.sockets.created.empty());
  }
}

TEST(V2SessionHolder, ANewAddressReplacesTheSessionAndABadOneShowsWhy) {
  HolderRig rig;
  rig.holder->configure(true, "http://127.0.0.1:8787");
  // An http address becomes a ws one with the /ws path. The default has the same URL, so the
  // h:9000 step below is what tells a given address from the default.
  ASSERT_EQ(rig.sockets.created.size(), 1u);
  EXPECT_EQ(rig.socket().url(), "ws://127.0.0.1:8787/ws");
  EXPECT_EQ(rig.holder->connectionStatus(), v2::V2ConnectionStatus::Connecting);
  rig.holder->configure(true, "http://127.0.0.1:8787");
  EXPECT_EQ(rig.sockets.created.size(), 1u) << "the same inputs change nothing";

  // Taken before the bad address arrives, so the close request can be read once the session is
  // gone.
  auto& first = rig.socket();
  // A refused address still ends the running session: the old socket closes, no new one opens, and
  // the snapshot carries the reason until a usable address clears it.
  rig.holder->configure(true, "ftp://h");
  EXPECT_EQ(first.closeRequests().back().second, "v2 route teardown");
  EXPECT_EQ(rig.sockets.created.size(), 1u);
  EXPECT_EQ(rig.holder->snapshot().error, "V2 服务地址必须使用 ws:// 或 wss://。");
  EXPECT_EQ(rig.holder->connectionStatus(), v2::V2ConnectionStatus::Disconnected);

  rig.holder->configure(true, "h:9000");
  ASSERT_EQ(rig.sockets.created.size(), 2u);
  EXPECT_EQ(rig.socket().url(), "ws://h:9000/ws");
  EXPECT_FALSE(rig.holder->snapshot().error);
}

TEST(V2SessionHolder, TheStoredSeatFollowsTheLiveSeatAndSurvivesARestart) {
  HolderRig rig;
  rig.holder->configure(true, "h");
  rig.welcome(kSeat);
  EXPECT_EQ(rig.stored(), kSeat);
  EXPECT_EQ(rig.holder->storedSeat(), kSeat);

  // The shell closes and opens again: the new session takes the seat again.
  rig.holder.reset();
  // Destroying the holder closes the socket but keeps the record, unlike leaving the room or
  // switching v2 off.
  EXPECT_EQ(rig.socket().closeRequests().back().second, "v2 route teardown");
  EXPECT_EQ(rig.stored(), kSeat);
  rig.create();
  rig.holder->configure(true, "h");
  rig.socket().pushOpen();
  // The hello goes out on open, before any welcome, so both the token and the viewer "p1" can only
  // come from the stored seat here.
  const auto hello = v2::Json::parse(rig.socket().sent().back());
  EXPECT_EQ(hello["resumeToken"], "token-secret-1");
  EXPECT_EQ(rig.holder->snapshot().state.viewerPlayerId, "p1");

  // Leaving forgets the stored seat, then starts over without it.
  rig.socket().pushMessage(welcomeFrame(kSeat));
  rig.holder->leaveRoom();
  // The seat is gone from storage and snapshot before the server has said anything; otherwise the
  // next hello would ask for the seat just left.
  EXPECT_FALSE(rig.stored());
  EXPECT_FALSE(rig.holder->snapshot().session);
  rig.socket().pushOpen();
  EXPECT_FALSE(v2::Json::parse(rig.socket().sent().back()).contains("resumeToken"));
}

TEST(V2SessionHolder, SwitchingProtocolV2OffStopsTheSessionAndForgetsTheSeat) {
  HolderRig rig;
  rig.holder->configure(true, "h");
  rig.welcome(kSeat);
  auto& socket = rig.socket();
  // The address stays the same, so the switch alone ends the session. The close reason differs
  // from the teardown one, and the record is erased as well.
  rig.holder->configure(false, "h");
  EXPECT_EQ(socket.closeRequests().back().second, "v2 route disabled");
  EXPECT_FALSE(rig.stored());
  EXPECT_FALSE(rig.holder->snapshot().session);
  EXPECT_EQ(rig.holder->connectionStatus(), v2::V2ConnectionStatus::Disconnected);
}

TEST(V2SessionHolder, AFailedStorageWriteKeepsTheSessionRunning) {
  HolderRig rig;
  rig.storage.failWrites = true;
  rig.holder->configure(true, "h");
  rig.welcome(kSeat);
  EXPECT_EQ(rig.holder->connectionStatus(), v2::V2ConnectionStatus::Connected);
  // storedSeat() answers for what was written, not for the live seat, so it is empty although the
  // session is connected.
  EXPECT_FALSE(rig.holder->storedSeat());
  rig.storage.failWrites = false;
  // The same seat arrives again. A holder that took the failed write as done would see no change
  // and never store it.
  rig.socket().pushMessage(welcomeFrame(kSeat));
  EXPECT_EQ(rig.stored(), kSeat) << "the next snapshot writes it";
}

TEST(V2SessionHolderInShell, TheShellRunsOneSessionAndItsIndicatorFollowsIt) {
  testing::AppFixture app;
  auto& controller = app.controller();
  // Building the shell is enough to open the one socket, with no navigation or click.
  ASSERT_EQ(app.sockets.created.size(), 1u);
  EXPECT_EQ(app.sockets.last().url(), "ws://127.0.0.1:8787/ws");
  EXPECT_FALSE(controller.connected());
  app.sockets.last().pushOpen();
  app.sockets.last().pushMessage(welcomeFrame(kSeat));
  EXPECT_EQ(controller.v2Match().connectionStatus(), v2::V2ConnectionStatus::Connected);
  EXPECT_TRUE(controller.connected());
  EXPECT_FALSE(ui::findAllByText(app.view(), "已连接服务器").empty());

  controller.setV2ServerAddress("h:9000");
  ASSERT_EQ(app.sockets.created.size(), 2u);
  EXPECT_EQ(app.sockets.last().url(), "ws://h:9000/ws");
  // The new socket has not been welcomed yet, so the indicator drops back at once.
  EXPECT_FALSE(controller.connected());

  // Turns v2 off through the shell: no further socket opens, and the stored record goes with the
  // session.
  controller.toggleMatchInterface();
  EXPECT_EQ(app.sockets.created.size(), 2u);
  EXPECT_EQ(controller.v2Match().snapshot().reconnectUrl, "");
  EXPECT_FALSE(v2::readV2ResumeRecord(app.local));
}

}  // namespace
}  // namespace lumenfall::app
