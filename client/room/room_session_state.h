// The state of the room-protocol connection session: its status, the session held in a room, the
// three confirmation trackers and the notifications that report every change to the owner.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/duel/duel_projection.h"
#include "client/duel/owner_deck_confirmation.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"
#include "client/room/foundation_records.h"
#include "client/room/room_records.h"

namespace lumenfall::room {

enum class SessionStatus { Idle, Connecting, Connected, Reconnecting, Disconnected };
std::string_view statusName(SessionStatus status);

// Status and handshake merged, as the tables of the application show them.
enum class ConnectionStatus { Connected, Connecting, Reconnecting, Disconnected };
ConnectionStatus connectionStatusOf(SessionStatus status, bool handshakeReady);

enum class CommandNamespace { Legacy, Duel };

// What the server granted plus the normalised address of the server that granted it.
struct HeldSession {
  std::string roomId;
  std::string playerId;
  std::string resumeToken;
  std::string serverUrl;

  bool sameSession(const HeldSession& other) const {
    return roomId == other.roomId && playerId == other.playerId && resumeToken == other.resumeToken;
  }
  bool operator==(const HeldSession&) const = default;
};

struct ExpectedSessionRequest {
  std::string requestId;
  std::uint64_t socketGeneration = 0;
};

// The state version and event sequence a duel projection must reach before the next duel command.
struct AcknowledgedClock {
  std::int64_t stateVersion = 0;
  std::int64_t eventSeq = 0;
  bool requireNewer = false;
};

// Whether a duel projection at this state version and event sequence is held back by the clock.
bool isHeldBackByClock(const std::optional<AcknowledgedClock>& clock, std::int64_t stateVersion, std::int64_t eventSeq);

// NOLINTNEXTLINE(bugprone-exception-escape): its implicit move may throw like any std::map member.
struct PendingCommand {
  std::string requestId;
  std::string commandId;
  CommandNamespace commandNamespace = CommandNamespace::Legacy;
  std::optional<std::string> duelCommandProfile;
  std::optional<FoundationCommand> foundationCommand;  // legacy
  core::Json duelCommand;                              // duel
  std::int64_t expectedVersion = 0;
  std::int64_t eventSeq = 0;
  std::string matchId;  // duel only
  HeldSession session;
  std::uint64_t socketGeneration = 0;
  std::map<std::string, std::uint64_t> sentRequests;
  int attempt = 1;
  bool retryDue = false;
  std::optional<platform::TimerId> timeoutTimer;
};

enum class RoomRequestType { SubmitDeck, SetReady };
std::string_view roomRequestTypeName(RoomRequestType type);

struct PendingRoomRequest {
  std::string requestId;
  RoomRequestType requestType = RoomRequestType::SubmitDeck;
  std::optional<bool> ready;
  std::string roomId;
  std::string playerId;
  std::uint64_t socketGeneration = 0;
  std::string resumeToken;
  std::optional<platform::TimerId> timeoutTimer;
};

struct PendingChat {
  std::string messageId;
  std::string text;
  HeldSession session;
  std::string requestId;
  std::uint64_t socketGeneration = 0;
  int attempts = 0;
  std::optional<platform::TimerId> timer;
};

struct RoomRequestFailure {
  std::string requestId;
  RoomRequestType requestType = RoomRequestType::SubmitDeck;
  std::string roomId;
  std::string playerId;
  std::uint64_t socketGeneration = 0;
};

struct RoomRequestReceipt {
  std::string requestId;
  RoomRequestType requestType = RoomRequestType::SubmitDeck;
  std::string roomId;
  std::string playerId;
  std::uint64_t socketGeneration = 0;
  std::optional<bool> ready;
  std::optional<std::int64_t> roomVersion;
  std::optional<std::int64_t> roomEventSeq;
  std::optional<bool> duplicate;
};

// An accepted owner deck confirmation with what it was accepted under.
struct AcceptedDeckConfirmation {
  duel::OwnerDeckConfirmation confirmation;
  std::string serverUrl;
  std::uint64_t socketGeneration = 0;
};

// Every field the session keeps, readable by its owner and by tests; only the session writes it.
struct RoomSessionState {
  SessionStatus status = SessionStatus::Idle;
  std::string serverUrl;
  std::uint64_t socketGeneration = 0;
  std::optional<HeldSession> session;
  bool handshakeReady = false;
  std::optional<HeldSession> helloSession;
  std::optional<ExpectedSessionRequest> expectedSessionRequest;
  bool intentionallyClosed = false;
  int reconnectAttempt = 0;
  std::optional<platform::TimerId> reconnectTimer;
  std::optional<platform::TimerId> heartbeatTimer;
  double lastPongAt = 0;
  std::optional<CommandNamespace> activeNamespace;
  std::optional<std::int64_t> latestProjectionVersion;
  std::optional<std::int64_t> latestEventSeq;
  std::optional<std::int64_t> latestRoomEventSeq;
  bool legacyProjectionSeen = false;
  std::optional<duel::DuelProjection> duelProjection;
  std::shared_ptr<const core::Json> duelProjectionReceived;  // the same projection as received
  std::optional<HeldSession> duelProjectionContext;
  std::optional<std::uint64_t> duelProjectionSocketGeneration;
  bool duelSchemaDowngradeLatched = false;
  bool duelMatchTransitionAllowed = false;
  std::set<std::string> retiredDuelMatchIds;
  std::optional<AcknowledgedClock> duelAcknowledgedClock;
  std::optional<std::int64_t> roomVersion;
  std::optional<std::string> roomStatus;
  std::optional<std::string> roomRulesetId;
  std::optional<std::set<std::string>> roomRoster;
  std::optional<bool> roomSelfDeckSubmitted;
  std::optional<std::uint64_t> roomViewSocketGeneration;
  std::optional<std::int64_t> roomViewEventSeq;
  std::optional<std::string> roomViewStatus;
  std::optional<AcceptedDeckConfirmation> ownerDeckConfirmation;
  std::optional<duel::OwnerDeckConfirmation> pendingOwnerDeckEcho;
  std::optional<PendingCommand> pendingCommand;
  std::optional<PendingRoomRequest> pendingRoomRequest;
  std::optional<PendingChat> pendingChat;
  std::vector<ChatMessage> chatMessages;
  std::optional<std::string> chatError;
  // What the pages show of the room and its foundation match, as the folding accepted it: the room id
  // and view, the newest projection, and the match and room events merged in sequence order.
  std::optional<std::string> roomId;
  std::optional<RoomRecord> roomView;
  std::optional<FoundationProjection> projection;
  std::vector<MatchEvent> matchEvents;
  std::vector<RoomEvent> roomEvents;
};

// The owner's handlers, each called synchronously at the moment its change happens. Any may be empty.
struct RoomSessionHandlers {
  std::function<void(SessionStatus)> onStatus;
  std::function<void(bool)> onHandshake;
  std::function<void(const std::optional<HeldSession>&)> onSession;
  std::function<void(const std::optional<std::string>& roomId)> onRoom;
  std::function<void(const RoomRecord*)> onRoomView;
  std::function<void(const FoundationProjection*)> onProjection;
  std::function<void(const std::vector<MatchEvent>&)> onEvents;
  std::function<void(const std::vector<RoomEvent>&)> onRoomEvents;
  std::function<void(const duel::DuelProjection*)> onDuelProjection;
  std::function<void(const AcceptedDeckConfirmation*)> onOwnerDeckConfirmation;
  std::function<void(const RoomRequestReceipt&)> onRoomRequestResult;
  std::function<void(const RoomRequestFailure&)> onRoomRequestFailure;
  std::function<void(bool)> onPendingCommand;
  std::function<void(bool)> onPendingRequest;
  std::function<void(bool)> onChatPending;
  std::function<void(const std::vector<ChatMessage>&)> onChatMessages;
  std::function<void(const std::optional<std::string>&)> onChatError;
  std::function<void(const std::string&)> onError;
};

}  // namespace lumenfall::room
