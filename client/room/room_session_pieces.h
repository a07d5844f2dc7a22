// What RoomSessionClient is made of, one class per seam: SessionCore (the state and the steps all of them
// share), RoomConnection (the socket, its handshake, reconnection with back-off and keep-alive),
// RoomRequestTracker (room entry, commands, the tracked room requests and chat, with their confirmations,
// retries and time-outs) and SessionFolder (what arrives, folded into the state). All four work on the one
// RoomSessionState, which nothing else writes. Each calls only those before it in that order; the
// connection hands its frames on through a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/duel/command_packet.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"
#include "client/room/client_messages.h"
#include "client/room/room_session_state.h"
#include "client/room/server_messages.h"

namespace lumenfall::room {

struct RoomSessionServices {
  platform::Storage& sessionStorage;
  platform::Timers& timers;
  platform::RandomSource& random;
  platform::WebSocketFactory& sockets;
  // The room-protocol address used when the player types nothing.
  std::string defaultAddress;
};

class SessionCore {
 public:
  // Reads the resume record back.
  SessionCore(RoomSessionServices services, RoomSessionHandlers handlers);
  ~SessionCore();
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  RoomSessionState& state() { return state_; }
  const RoomSessionState& state() const { return state_; }
  RoomSessionServices& services() { return services_; }
  RoomSessionHandlers& handlers() { return handlers_; }
  std::string nextRequestId(std::string_view kind) { return requestIds_.next(kind); }

  // Notifications: each changes the state, then tells the owner.
  void setStatus(SessionStatus status);
  void setHandshake(bool ready);
  void report(std::string_view text);
  void setChatError(const std::optional<std::string>& text);
  // The match facts the pages read, kept once after the folding decided that what arrived moves forward.
  void publishProjection(const FoundationProjection* projection);
  void publishMatchEvents(const std::vector<MatchEvent>& events);
  void publishRoomEvents(const std::vector<RoomEvent>& events);
  void publishRoomId(const std::optional<std::string>& roomId);
  void publishRoomView(const RoomRecord* room);

  // Shared steps of the trackers and of forgetting.
  void clearPendingCommand();
  void endPendingRoomRequest(bool notifyFailure);
  void dropPendingChat();
  void forgetDuelProjection();
  void dropRoomWitness();
  // Forgets how far the projection, the room and both event streams had come: what arrives next is
  // taken as it is, not compared with an older session or socket.
  void forgetSequenceNumbers();
  void forgetRoomFacts();
  void prepareForRetry();
  void clearChat();
  bool heldSessionOnCurrentAddress(const HeldSession& session) const;
  bool rosterHoldsSessionPlayer() const;
  // Sets or clears the held session, stores its resume record and forgets what belonged to another one.
  void applySession(const std::optional<HeldSession>& session);

 private:
  RoomSessionServices services_;
  RoomSessionHandlers handlers_;
  RoomSessionState state_;
  RequestIds requestIds_;
};

class RoomConnection {
 public:
  using MessageSink = std::function<void(const ServerMessage&, std::uint64_t generation)>;
  enum class OpenMode { Connecting, Reconnecting };

  RoomConnection(SessionCore& core, MessageSink onMessage);
  ~RoomConnection();
  RoomConnection(const RoomConnection&) = delete;
  RoomConnection& operator=(const RoomConnection&) = delete;

  void openSocket(OpenMode mode);
  bool hasSocket() const { return socket_ != nullptr; }
  bool socketOpen() const;
  bool currentSocket(std::uint64_t generation) const { return socket_ && generation == state_.socketGeneration; }
  void closeAndForgetSocket();
  // Requests need a ready connection; hello and ping only an open socket.
  bool sendRequest(const core::Json& message);
  bool sendRaw(const core::Json& message);
  void startHeartbeat();
  void stopCommon();
  void stopAfterSessionReplaced();
  void stopForProtocolMismatch();
  void reconnectWithoutSession();

 private:
  void onSocketOpen(std::uint64_t generation);
  void onSocketMessage(std::uint64_t generation, const std::string& text);
  void onSocketClose(std::uint64_t generation);
  void onSocketError(std::uint64_t generation);
  void sendHello();
  void scheduleReconnect();
  void heartbeatTick();
  void stopHeartbeat();
  void cancelReconnectTimer();

  SessionCore& core_;
  RoomSessionState& state_;
  RoomSessionServices& services_;
  MessageSink onMessage_;
  std::unique_ptr<platform::WebSocket> socket_;
};

class RoomRequestTracker {
 public:
  RoomRequestTracker(SessionCore& core, RoomConnection& connection)
      : core_(core),
        connection_(connection),
        state_(core.state()),
        services_(core.services()),
        handlers_(core.handlers()) {}

  bool createRoom(std::string_view playerName, std::string_view rulesetId, const std::optional<EventRegion>& region);
  bool joinRoom(std::string_view playerName, std::string_view roomId);
  bool sendChat(std::string_view text);
  std::optional<std::string> submitDeckTracked(const core::Json& deck);
  std::optional<std::string> setReadyTracked(bool ready);
  bool syncEvents();
  bool sendCommand(const FoundationCommand& command);
  bool pass();
  bool concede();
  bool playCard(std::string_view instanceId, const std::optional<std::vector<Target>>& targets);
  bool respondPrompt(std::string_view promptId, std::string_view optionId, std::optional<std::int64_t> stateVersion);
  bool submitDuelCommand(const core::Json& command);
  bool submitDuelCommandPacket(const core::Json& packet);
  bool submitDuelOperation(const core::Json& command, const duel::CommandPacket* packet);

  // What the folding asks of the trackers when a confirmation, a room or a projection arrives.
  bool sendPendingCommand();
  void retryPendingCommand(bool force);
  bool duelContextIsCurrent() const;
  void attemptPendingChat();
  void sendChatSync();

 private:
  bool startCommand(CommandNamespace commandNamespace, const std::optional<FoundationCommand>& foundation,
                    const core::Json& duelCommand, const duel::CommandPacket* packet, std::int64_t expectedVersion,
                    std::int64_t eventSeq, const std::string& matchId);
  void armCommandTimer();
  bool duelProjectionActionable() const;
  std::optional<std::string> startRoomRequest(RoomRequestType type, const core::Json& message,
                                              std::optional<bool> ready);

  SessionCore& core_;
  RoomConnection& connection_;
  RoomSessionState& state_;
  RoomSessionServices& services_;
  RoomSessionHandlers& handlers_;
};

class SessionFolder {
 public:
  SessionFolder(SessionCore& core, RoomConnection& connection, RoomRequestTracker& requests)
      : core_(core),
        connection_(connection),
        requests_(requests),
        state_(core.state()),
        services_(core.services()),
        handlers_(core.handlers()) {}

  void fold(const ServerMessage& message, std::uint64_t generation);

 private:
  bool belongsToActiveRoom(std::string_view roomId, std::uint64_t generation) const;
  void foldWelcome(const Welcome& welcome, std::uint64_t generation);
  void foldRoom(const RoomRecord& room, std::uint64_t generation);
  void foldOwnerDeckConfirmation(const duel::OwnerDeckConfirmation& confirmation, std::uint64_t generation);
  void acceptOwnerDeckConfirmation(const duel::OwnerDeckConfirmation& confirmation, std::uint64_t generation);
  void foldRoomEvents(const RoomEvents& events, std::uint64_t generation);
  void foldRoomChat(const RoomChat& chat, std::uint64_t generation);
  void foldChatAccepted(const RoomChatAccepted& accepted, std::uint64_t generation);
  void foldRequestResult(const RequestResult& result, std::uint64_t generation);
  void foldProjection(const ProjectionMessage& message, std::uint64_t generation);
  void foldEvents(const EventsMessage& message, std::uint64_t generation);
  void foldDuelProjection(const DuelProjectionMessage& message, std::uint64_t generation);
  void refuseDowngrade();
  void foldError(const ErrorMessage& error, std::uint64_t generation);
  bool roomRequestMatchesContext(const PendingRoomRequest& request) const;

  SessionCore& core_;
  RoomConnection& connection_;
  RoomRequestTracker& requests_;
  RoomSessionState& state_;
  RoomSessionServices& services_;
  RoomSessionHandlers& handlers_;
};

}  // namespace lumenfall::room
