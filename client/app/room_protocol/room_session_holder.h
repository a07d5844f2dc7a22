// The application controller's hold on the room session: it runs the session's operations for the
// pages and folds the session's notifications into what the pages show (the last error with its
// revision, the merged foundation projection and event lists, the room view, chat, trackers and the
// stored session offered by the connection panel).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/room_protocol/room_session_facts.h"
#include "client/cards/deck.h"
#include "client/platform/platform.h"
#include "client/room/room_session_client.h"

namespace lumenfall::app {

class RoomSessionHolder {
 public:
  // Resumes a stored session at once. `onChange` runs after every notification the pages may show.
  RoomSessionHolder(platform::Platform& platform, std::string defaultAddress, std::function<void()> onChange);
  RoomSessionHolder(const RoomSessionHolder&) = delete;
  RoomSessionHolder& operator=(const RoomSessionHolder&) = delete;

  room::RoomSessionClient& session() { return session_; }
  const room::RoomSessionClient& session() const { return session_; }

  // Trimmed address, the default room-protocol address when empty; clears the last error and the
  // held foundation projection first.
  bool connect(std::string_view address);
  bool createRoom(std::string_view playerName, std::string_view rulesetId,
                  const std::optional<room::EventRegion>& region);
  bool joinRoom(std::string_view playerName, std::string_view roomId);
  std::optional<std::string> submitDeck(const cards::Deck& deck);
  void leave();
  void clearLastError();

  const std::optional<std::string>& lastError() const { return lastError_; }
  // Incremented on every reported error, so watchers can abandon work even when the text repeats.
  std::uint64_t errorRevision() const { return errorRevision_; }
  // The match facts are the session's own; the holder only reads them.
  const std::optional<room::FoundationProjection>& projection() const { return session_.state().projection; }
  const std::vector<room::MatchEvent>& events() const { return session_.state().matchEvents; }
  const std::vector<room::RoomEvent>& roomEvents() const { return session_.state().roomEvents; }
  const std::optional<room::RoomRecord>& roomView() const { return session_.state().roomView; }
  const std::optional<std::string>& roomId() const { return session_.state().roomId; }
  const std::vector<room::ChatMessage>& chatMessages() const { return session_.state().chatMessages; }
  const std::optional<std::string>& chatError() const { return session_.state().chatError; }
  bool commandPending() const { return session_.state().pendingCommand.has_value(); }
  bool roomRequestPending() const { return session_.state().pendingRoomRequest.has_value(); }
  bool chatPending() const { return session_.state().pendingChat.has_value(); }
  const std::optional<room::RoomRequestFailure>& lastRoomRequestFailure() const { return lastRoomRequestFailure_; }
  const std::optional<room::RoomRequestReceipt>& lastRoomRequestReceipt() const { return lastRoomRequestReceipt_; }
  // The resume record found at start, until a session is set or the player connects.
  const std::optional<room::HeldSession>& storedSession() const { return storedSession_; }

 private:
  room::RoomSessionHandlers handlers();
  void changed() {
    if (onChange_) onChange_();
  }

  std::function<void()> onChange_;
  std::string defaultAddress_;
  std::optional<std::string> lastError_;
  std::uint64_t errorRevision_ = 0;
  std::optional<room::RoomRequestFailure> lastRoomRequestFailure_;
  std::optional<room::RoomRequestReceipt> lastRoomRequestReceipt_;
  std::optional<room::HeldSession> storedSession_;
  // Declared last: its constructor may already report through the handlers above.
  room::RoomSessionClient session_;
};

// The facts the controller's automatic navigation and derived flags read.
RoomSessionFacts roomSessionFacts(const RoomSessionHolder& holder);

}  // namespace lumenfall::app
