// The application shell's hold on the protocol v2 session: at most one session, running while the
// protocol v2 switch is on and an address is known, rebuilt whenever either changes. The pages see it
// as V2MatchAccess; the seat it holds is mirrored into the stored resume record.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/storage.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"
#include "client/v2/match_access.h"
#include "client/v2/session.h"

namespace lumenfall::app {

inline constexpr std::string_view kV2NotConnectedText = "Protocol v2 is not connected";
inline constexpr std::string_view kV2TeardownReason = "v2 route teardown";
inline constexpr std::string_view kV2DisabledReason = "v2 route disabled";

struct V2SessionHolderServices {
  core::Storage& localStorage;  // the resume record and the match log
  platform::WebSocketFactory& sockets;
  platform::Timers& timers;
};

class V2SessionHolder : public v2::V2MatchAccess {
 public:
  // `defaults` carries the default address and the time-outs; its `serverUrl` and
  // `diagnosticStorage` are the holder's to set. `onSnapshot` runs after every published snapshot.
  V2SessionHolder(V2SessionHolderServices services, v2::V2SessionOptions defaults,
                  std::function<void(const v2::V2SessionSnapshot&)> onSnapshot);
  // Stops the session with "v2 route teardown" (the seat stays stored for the next start).
  ~V2SessionHolder() override;
  V2SessionHolder(const V2SessionHolder&) = delete;
  V2SessionHolder& operator=(const V2SessionHolder&) = delete;

  // The protocol v2 switch and the preferred address (none when no address is known). A change of
  // either replaces the session; the same values again change nothing.
  void configure(bool switchOn, std::optional<std::string> address);

  const v2::V2SessionSnapshot& snapshot() const override { return snapshot_; }
  void connect() override;
  void createRoom(const std::string& playerName, v2::V2RoomDone done) override;
  void joinRoom(const std::string& roomId, const std::string& playerName, v2::V2RoomDone done) override;
  void submitDeck(const cards::DeckWire& deck, v2::V2RoomDone done) override;
  void setReady(bool ready, v2::V2RoomDone done) override;
  void sendCommand(const core::Json& command, v2::V2CommandDone done) override;
  void leaveRoom() override;

  // The running session, if any (tests and diagnostics).
  v2::V2Session* session() { return session_.get(); }
  const std::optional<v2::V2SessionInfo>& storedSeat() const { return storedSeat_; }

 private:
  void rebuild();
  void dropSession(std::string_view reason);
  void sessionPublished(const v2::V2SessionSnapshot& snapshot);
  void mirrorSeat(const std::optional<v2::V2SessionInfo>& seat);
  void showInitial(std::optional<std::string> error);

  V2SessionHolderServices services_;
  v2::V2SessionOptions defaults_;
  std::function<void(const v2::V2SessionSnapshot&)> onSnapshot_;
  bool configured_ = false;
  bool switchOn_ = false;
  std::optional<std::string> address_;
  std::optional<v2::V2SessionInfo> storedSeat_;
  std::unique_ptr<v2::V2Session> session_;
  std::function<void()> unsubscribe_;
  v2::V2SessionSnapshot snapshot_;
};

}  // namespace lumenfall::app
