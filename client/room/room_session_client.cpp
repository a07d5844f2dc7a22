#include "client/room/room_session_client.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "client/core/room_service_address.h"
#include "client/room/session_error_texts.h"
#include "client/room/session_resume_record.h"

namespace lumenfall::room {

std::string_view statusName(SessionStatus status) {
  switch (status) {
    case SessionStatus::Idle:
      return "idle";
    case SessionStatus::Connecting:
      return "connecting";
    case SessionStatus::Connected:
      return "connected";
    case SessionStatus::Reconnecting:
      return "reconnecting";
    case SessionStatus::Disconnected:
      return "disconnected";
  }
  return "idle";
}

ConnectionStatus connectionStatusOf(SessionStatus status, bool handshakeReady) {
  switch (status) {
    case SessionStatus::Connected:
      return handshakeReady ? ConnectionStatus::Connected : ConnectionStatus::Connecting;
    case SessionStatus::Connecting:
      return ConnectionStatus::Connecting;
    case SessionStatus::Reconnecting:
      return ConnectionStatus::Reconnecting;
    default:
      return ConnectionStatus::Disconnected;
  }
}

std::string_view roomRequestTypeName(RoomRequestType type) {
  return type == RoomRequestType::SubmitDeck ? "submit-deck" : "set-ready";
}

double reconnectDelay(int attempt) {
  if (attempt < 1) attempt = 1;
  // Beyond 2^5 the cap already applies; stopping there keeps the power small.
  const int exponent = std::min(attempt - 1, 6);
  return std::min(500.0 * std::pow(2.0, exponent), 15000.0);
}

RoomSessionClient::RoomSessionClient(RoomSessionServices services, RoomSessionHandlers handlers)
    : services_(std::move(services)), handlers_(std::move(handlers)) {
  state_.session = readResumeRecord(services_.sessionStorage);
}

RoomSessionClient::~RoomSessionClient() {
  cancelReconnectTimer();
  stopHeartbeat();
  if (state_.pendingCommand && state_.pendingCommand->timeoutTimer) {
    services_.timers.clearTimeout(*state_.pendingCommand->timeoutTimer);
  }
  if (state_.pendingRoomRequest && state_.pendingRoomRequest->timeoutTimer) {
    services_.timers.clearTimeout(*state_.pendingRoomRequest->timeoutTimer);
  }
  if (state_.pendingChat && state_.pendingChat->timer) services_.timers.clearTimeout(*state_.pendingChat->timer);
  if (socket_) {
    auto socket = std::move(socket_);
    socket->close(1000, "");
  }
}

// --- notifications and shared steps -----------------------------------------------------------

void RoomSessionClient::setStatus(SessionStatus status) {
  if (state_.status == status) return;
  state_.status = status;
  if (handlers_.onStatus) handlers_.onStatus(status);
}

void RoomSessionClient::setHandshake(bool ready) {
  if (state_.handshakeReady == ready) return;
  state_.handshakeReady = ready;
  if (handlers_.onHandshake) handlers_.onHandshake(ready);
}

void RoomSessionClient::report(std::string_view text) {
  if (handlers_.onError) handlers_.onError(std::string(text));
}

void RoomSessionClient::setChatError(const std::optional<std::string>& text) {
  state_.chatError = text;
  if (handlers_.onChatError) handlers_.onChatError(text);
}

// The match facts below are kept here and only here: the folding above has already decided that what
// arrives moves forward, so they are replaced or merged by sequence number without another comparison.

void RoomSessionClient::publishProjection(const FoundationProjection* projection) {
  if (projection) {
    state_.projection = *projection;
  } else {
    state_.projection.reset();
  }
  if (handlers_.onProjection) handlers_.onProjection(projection);
}

namespace {

// An empty list forgets every entry; otherwise entries are merged by sequence number, a later copy of a
// sequence number replacing the earlier one, and kept in order.
template <typename Entry>
void mergeBySeq(std::vector<Entry>& held, const std::vector<Entry>& arrived) {
  if (arrived.empty()) {
    held.clear();
    return;
  }
  std::map<std::int64_t, Entry> bySeq;
  for (auto& entry : held) bySeq.insert_or_assign(entry.seq, std::move(entry));
  for (const auto& entry : arrived) bySeq.insert_or_assign(entry.seq, entry);
  held.clear();
  for (auto& [seq, entry] : bySeq) held.push_back(std::move(entry));
}

}  // namespace

void RoomSessionClient::publishMatchEvents(const std::vector<MatchEvent>& events) {
  mergeBySeq(state_.matchEvents, events);
  if (handlers_.onEvents) handlers_.onEvents(events);
}

void RoomSessionClient::publishRoomEvents(const std::vector<RoomEvent>& events) {
  mergeBySeq(state_.roomEvents, events);
  if (handlers_.onRoomEvents) handlers_.onRoomEvents(events);
}

void RoomSessionClient::publishRoomId(const std::optional<std::string>& roomId) {
  state_.roomId = roomId;
  if (handlers_.onRoom) handlers_.onRoom(roomId);
}

void RoomSessionClient::publishRoomView(const RoomRecord* room) {
  if (room) {
    state_.roomView = *room;
  } else {
    state_.roomView.reset();
  }
  if (handlers_.onRoomView) handlers_.onRoomView(room);
}

void RoomSessionClient::clearPendingCommand() {
  if (!state_.pendingCommand) return;
  if (state_.pendingCommand->timeoutTimer) services_.timers.clearTimeout(*state_.pendingCommand->timeoutTimer);
  state_.pendingCommand.reset();
  if (handlers_.onPendingCommand) handlers_.onPendingCommand(false);
}

void RoomSessionClient::endPendingRoomRequest(bool notifyFailure) {
  if (!state_.pendingRoomRequest) return;
  const PendingRoomRequest request = std::move(*state_.pendingRoomRequest);
  state_.pendingRoomRequest.reset();
  if (request.timeoutTimer) services_.timers.clearTimeout(*request.timeoutTimer);
  if (handlers_.onPendingRequest) handlers_.onPendingRequest(false);
  if (notifyFailure && handlers_.onRoomRequestFailure) {
    handlers_.onRoomRequestFailure(RoomRequestFailure{request.requestId, request.requestType, request.roomId,
                                                      request.playerId, request.socketGeneration});
  }
}

void RoomSessionClient::dropPendingChat() {
  if (!state_.pendingChat) return;
  if (state_.pendingChat->timer) services_.timers.clearTimeout(*state_.pendingChat->timer);
  state_.pendingChat.reset();
  if (handlers_.onChatPending) handlers_.onChatPending(false);
}

void RoomSessionClient::forgetDuelProjection() {
  state_.duelProjection.reset();
  state_.duelProjectionReceived.reset();
  state_.duelProjectionContext.reset();
  state_.duelProjectionSocketGeneration.reset();
  state_.duelAcknowledgedClock.reset();
  state_.duelSchemaDowngradeLatched = false;
  state_.duelMatchTransitionAllowed = false;
  state_.retiredDuelMatchIds.clear();
  if (handlers_.onDuelProjection) handlers_.onDuelProjection(nullptr);
}

void RoomSessionClient::forgetSequenceNumbers() {
  state_.latestProjectionVersion.reset();
  state_.roomVersion.reset();
  state_.latestEventSeq.reset();
  state_.latestRoomEventSeq.reset();
}

void RoomSessionClient::dropRoomWitness() {
  const bool held = state_.ownerDeckConfirmation.has_value();
  state_.ownerDeckConfirmation.reset();
  if (held && handlers_.onOwnerDeckConfirmation) handlers_.onOwnerDeckConfirmation(nullptr);
  state_.pendingOwnerDeckEcho.reset();
  state_.roomSelfDeckSubmitted.reset();
  state_.roomViewSocketGeneration.reset();
  state_.roomViewEventSeq.reset();
  state_.roomViewStatus.reset();
}

void RoomSessionClient::forgetRoomFacts() {
  state_.legacyProjectionSeen = false;
  state_.roomRulesetId.reset();
  state_.roomRoster.reset();
}

void RoomSessionClient::prepareForRetry() {
  if (state_.pendingChat && state_.pendingChat->timer) {
    services_.timers.clearTimeout(*state_.pendingChat->timer);
    state_.pendingChat->timer.reset();
  }
  endPendingRoomRequest(true);
  if (state_.pendingCommand) {
    if (state_.pendingCommand->timeoutTimer) services_.timers.clearTimeout(*state_.pendingCommand->timeoutTimer);
    state_.pendingCommand->timeoutTimer.reset();
    state_.pendingCommand->retryDue = true;
  }
}

void RoomSessionClient::clearChat() {
  state_.chatMessages.clear();
  if (handlers_.onChatMessages) handlers_.onChatMessages(state_.chatMessages);
  setChatError(std::nullopt);
}

bool RoomSessionClient::heldSessionOnCurrentAddress(const HeldSession& session) const {
  return state_.session && *state_.session == session && session.serverUrl == state_.serverUrl;
}

bool RoomSessionClient::rosterHoldsSessionPlayer() const {
  return state_.session && (!state_.roomRoster || state_.roomRoster->count(state_.session->playerId) > 0);
}

// --- the session record ------------------------------------------------------------------------

void RoomSessionClient::applySession(const std::optional<HeldSession>& session) {
  const bool differs =
      session.has_value() != state_.session.has_value() ||
      (session && (!session->sameSession(*state_.session) || session->serverUrl != state_.session->serverUrl));
  if (differs) {
    const bool heldBefore = state_.session.has_value();
    clearPendingCommand();
    forgetDuelProjection();
    state_.activeNamespace.reset();
    state_.roomVersion.reset();
    state_.roomStatus.reset();
    dropRoomWitness();
    forgetRoomFacts();
    state_.latestProjectionVersion.reset();
    state_.latestEventSeq.reset();
    state_.latestRoomEventSeq.reset();
    endPendingRoomRequest(true);
    dropPendingChat();
    clearChat();
    publishProjection(nullptr);
    if (heldBefore) {
      publishMatchEvents({});
      publishRoomEvents({});
    }
  }
  state_.session = session;
  storeResumeRecord(services_.sessionStorage, session);
  if (handlers_.onSession) handlers_.onSession(state_.session);
  publishRoomId(session ? std::optional<std::string>(session->roomId) : std::nullopt);
  publishRoomView(nullptr);
}

// --- connecting --------------------------------------------------------------------------------

bool RoomSessionClient::connect(std::string_view address) {
  const auto normalized = core::normalizeRoomServerAddress(address, services_.defaultAddress);
  if (!normalized) {
    report(kInvalidAddressText);
    return false;
  }
  state_.serverUrl = *normalized;
  const bool otherAddress = state_.session && state_.session->serverUrl != state_.serverUrl;
  if (!state_.session || otherAddress) {
    forgetDuelProjection();
    state_.activeNamespace.reset();
    forgetRoomFacts();
  }
  state_.intentionallyClosed = false;
  state_.reconnectAttempt = 0;
  if (otherAddress) {
    applySession(std::nullopt);
    clearPendingCommand();
  }
  setHandshake(false);
  dropRoomWitness();
  prepareForRetry();
  state_.latestProjectionVersion.reset();
  state_.roomVersion.reset();
  state_.roomStatus.reset();
  publishProjection(nullptr);
  endPendingRoomRequest(true);
  openSocket(OpenMode::Connecting);
  return true;
}

bool RoomSessionClient::resumeStoredSession() {
  if (!state_.session) return false;
  connect(state_.session->serverUrl);
  return true;
}

std::optional<std::string> RoomSessionClient::activeServerUrl() const {
  if (!state_.serverUrl.empty()) return state_.serverUrl;
  if (state_.session) return state_.session->serverUrl;
  return std::nullopt;
}

void RoomSessionClient::openSocket(OpenMode mode) {
  if (state_.serverUrl.empty()) return;
  cancelReconnectTimer();
  stopHeartbeat();
  setHandshake(false);
  state_.helloSession.reset();
  state_.expectedSessionRequest.reset();
  dropRoomWitness();
  prepareForRetry();
  state_.latestProjectionVersion.reset();
  state_.duelProjectionSocketGeneration.reset();
  state_.duelSchemaDowngradeLatched = false;
  if (mode == OpenMode::Connecting) publishProjection(nullptr);
  closeAndForgetSocket();
  setStatus(mode == OpenMode::Connecting ? SessionStatus::Connecting : SessionStatus::Reconnecting);

  const std::uint64_t generation = ++state_.socketGeneration;
  platform::WebSocketHandlers socketHandlers;
  socketHandlers.onOpen = [this, generation] { onSocketOpen(generation); };
  socketHandlers.onMessage = [this, generation](const std::string& text) { onSocketMessage(generation, text); };
  socketHandlers.onClose = [this, generation](int, const std::string&, bool) { onSocketClose(generation); };
  socketHandlers.onError = [this, generation] { onSocketError(generation); };
  socket_ = services_.sockets.open(state_.serverUrl, std::move(socketHandlers));
  if (!socket_) {
    report(kSocketCreateFailedText);
    scheduleReconnect();
  }
}

void RoomSessionClient::closeAndForgetSocket() {
  if (!socket_) return;
  // Forgotten first: its close event must not find itself current.
  auto old = std::move(socket_);
  if (old->state() == platform::SocketState::Connecting || old->state() == platform::SocketState::Open) {
    old->close(1000, "");
  }
}

bool RoomSessionClient::socketOpen() const {
  return socket_ && socket_->state() == platform::SocketState::Open;
}

void RoomSessionClient::onSocketOpen(std::uint64_t generation) {
  if (!currentSocket(generation)) return;
  sendHello();
}

void RoomSessionClient::onSocketMessage(std::uint64_t generation, const std::string& text) {
  if (!currentSocket(generation) || !socketOpen()) return;
  const ServerMessageRead read = readServerMessage(std::string_view(text));
  if (read.problem == ServerMessageRead::Problem::Unreadable) {
    report(kUnreadableDataText);
    return;
  }
  if (read.problem != ServerMessageRead::Problem::None || !read.message) {
    report(kUnrecognisedMessageText);
    return;
  }
  fold(*read.message, generation);
}

void RoomSessionClient::onSocketClose(std::uint64_t generation) {
  if (!currentSocket(generation)) return;
  socket_.reset();
  stopHeartbeat();
  setHandshake(false);
  dropRoomWitness();
  prepareForRetry();
  state_.latestProjectionVersion.reset();
  state_.duelProjectionSocketGeneration.reset();
  state_.duelSchemaDowngradeLatched = false;
  if (state_.intentionallyClosed) {
    setStatus(SessionStatus::Disconnected);
  } else {
    scheduleReconnect();
  }
}

void RoomSessionClient::onSocketError(std::uint64_t generation) {
  if (!currentSocket(generation)) return;
  setHandshake(false);
  dropRoomWitness();
  prepareForRetry();
  state_.duelProjectionSocketGeneration.reset();
  state_.duelSchemaDowngradeLatched = false;
  report(kSocketErrorText);
}

void RoomSessionClient::sendHello() {
  state_.helloSession.reset();
  if (state_.session && state_.session->serverUrl == state_.serverUrl) state_.helloSession = state_.session;
  std::optional<HelloResume> resume;
  if (state_.helloSession) {
    resume = HelloResume{state_.helloSession->roomId, state_.helloSession->resumeToken, std::nullopt,
                         state_.latestRoomEventSeq};
    if (state_.activeNamespace != CommandNamespace::Duel) resume->afterEventSeq = state_.latestEventSeq;
  }
  sendRaw(helloMessage(resume));
}

bool RoomSessionClient::sendRaw(const core::Json& message) {
  if (!socketOpen() || !socket_->send(serialiseFrame(message))) {
    report(kNotReadyText);
    return false;
  }
  return true;
}

bool RoomSessionClient::sendRequest(const core::Json& message) {
  if (state_.status != SessionStatus::Connected || !state_.handshakeReady || !socketOpen()) {
    report(kNotReadyText);
    return false;
  }
  return sendRaw(message);
}

// --- reconnection and keep-alive ---------------------------------------------------------------

void RoomSessionClient::cancelReconnectTimer() {
  if (!state_.reconnectTimer) return;
  services_.timers.clearTimeout(*state_.reconnectTimer);
  state_.reconnectTimer.reset();
}

void RoomSessionClient::scheduleReconnect() {
  if (state_.intentionallyClosed || state_.serverUrl.empty()) return;
  cancelReconnectTimer();
  const int attempt = ++state_.reconnectAttempt;
  const double jitter = std::floor(services_.random.random() * 250);
  state_.reconnectTimer = services_.timers.setTimeout(reconnectDelay(attempt) + std::clamp(jitter, 0.0, 249.0), [this] {
    state_.reconnectTimer.reset();
    openSocket(OpenMode::Reconnecting);
  });
  setStatus(SessionStatus::Reconnecting);
}

void RoomSessionClient::startHeartbeat() {
  stopHeartbeat();
  state_.lastPongAt = services_.timers.now();
  state_.heartbeatTimer = services_.timers.setTimeout(kHeartbeatIntervalMs, [this] { heartbeatTick(); });
}

void RoomSessionClient::heartbeatTick() {
  state_.heartbeatTimer = services_.timers.setTimeout(kHeartbeatIntervalMs, [this] { heartbeatTick(); });
  if (!socketOpen()) return;
  if (services_.timers.now() - state_.lastPongAt > kPongPatienceMs) {
    // The close event that follows schedules the reconnection.
    socket_->close(4000, "heartbeat timeout");
    return;
  }
  sendRaw(pingMessage());
}

void RoomSessionClient::stopHeartbeat() {
  if (!state_.heartbeatTimer) return;
  services_.timers.clearTimeout(*state_.heartbeatTimer);
  state_.heartbeatTimer.reset();
}

// --- stopping ----------------------------------------------------------------------------------

void RoomSessionClient::stopCommon() {
  state_.intentionallyClosed = true;
  cancelReconnectTimer();
  stopHeartbeat();
  setHandshake(false);
  clearPendingCommand();
  endPendingRoomRequest(true);
  closeAndForgetSocket();
  setStatus(SessionStatus::Disconnected);
}

void RoomSessionClient::disconnect() {
  stopCommon();
  dropPendingChat();
  dropRoomWitness();
  forgetDuelProjection();
  state_.activeNamespace.reset();
  state_.roomVersion.reset();
  state_.roomStatus.reset();
  forgetRoomFacts();
  publishRoomView(nullptr);
}

void RoomSessionClient::leaveSession() {
  disconnect();
  applySession(std::nullopt);
}

void RoomSessionClient::stopAfterSessionReplaced() {
  stopCommon();
  forgetSequenceNumbers();
  dropRoomWitness();
  publishProjection(nullptr);
  applySession(std::nullopt);
}

void RoomSessionClient::stopForProtocolMismatch() {
  stopCommon();
  forgetSequenceNumbers();
  dropRoomWitness();
  publishProjection(nullptr);
  forgetDuelProjection();
  state_.activeNamespace.reset();
  report(kProtocolMismatchText);
}

void RoomSessionClient::reconnectWithoutSession() {
  forgetSequenceNumbers();
  setHandshake(false);
  dropRoomWitness();
  clearPendingCommand();
  endPendingRoomRequest(true);
  applySession(std::nullopt);
  forgetDuelProjection();
  state_.activeNamespace.reset();
  publishProjection(nullptr);
  stopHeartbeat();
  state_.intentionallyClosed = false;
  state_.reconnectAttempt = 0;
  openSocket(OpenMode::Reconnecting);
}

}  // namespace lumenfall::room
