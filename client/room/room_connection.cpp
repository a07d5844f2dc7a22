// The room session's WebSocket: opening it (the handshake's hello), reading its frames, reconnection with
// back-off, keep-alive, and the ways of stopping.
#include <algorithm>
#include <cmath>

#include "client/room/room_session_client.h"
#include "client/room/session_error_texts.h"

namespace lumenfall::room {

// The core is taken by reference and not owned. The destructor still reaches its state and timers,
// so the core has to outlive this object.
RoomConnection::RoomConnection(SessionCore& core, MessageSink onMessage)
    : core_(core), state_(core.state()), services_(core.services()), onMessage_(std::move(onMessage)) {}

// Both timers run callbacks that capture `this`, so they are cleared before the object goes away.
RoomConnection::~RoomConnection() {
  cancelReconnectTimer();
  stopHeartbeat();
  if (socket_) {
    auto socket = std::move(socket_);
    socket->close(1000, "");
  }
}

// Clears what belonged to the previous socket, then opens a new one under a new generation.
// Connecting also clears the published projection, while Reconnecting leaves it on display as the
// link recovers. With no server URL it returns before touching anything.
void RoomConnection::openSocket(OpenMode mode) {
  if (state_.serverUrl.empty()) return;
  cancelReconnectTimer();
  stopHeartbeat();
  core_.setHandshake(false);
  state_.helloSession.reset();
  state_.expectedSessionRequest.reset();
  core_.dropRoomWitness();
  core_.prepareForRetry();
  state_.latestProjectionVersion.reset();
  state_.duelProjectionSocketGeneration.reset();
  state_.duelSchemaDowngradeLatched = false;
  if (mode == OpenMode::Connecting) core_.publishProjection(nullptr);
  closeAndForgetSocket();
  core_.setStatus(mode == OpenMode::Connecting ? SessionStatus::Connecting : SessionStatus::Reconnecting);

  // Each handler carries the number of the socket it was made for. If generation 4 is opened while
  // socket 3 is still closing, the late close event arrives with 3 and is turned away, so it
  // cannot reset the new socket or schedule a second reconnection.
  const std::uint64_t generation = ++state_.socketGeneration;
  platform::WebSocketHandlers socketHandlers;
  socketHandlers.onOpen = [this, generation] { onSocketOpen(generation); };
  socketHandlers.onMessage = [this, generation](const std::string& text) { onSocketMessage(generation, text); };
  socketHandlers.onClose = [this, generation](int, const std::string&, bool) { onSocketClose(generation); };
  socketHandlers.onError = [this, generation] { onSocketError(generation); };
  socket_ = services_.sockets.open(state_.serverUrl, std::move(socketHandlers));
  // Without a socket there will be no close event to start the back-off, so the retry is scheduled
  // here.
  if (!socket_) {
    core_.report(kSocketCreateFailedText);
    scheduleReconnect();
  }
}

void RoomConnection::closeAndForgetSocket() {
  if (!socket_) return;
  // Forgotten first: its close event must not find itself current.
  auto old = std::move(socket_);
  // A socket that is already closing or closed is just released, without a second close call.
  if (old->state() == platform::SocketState::Connecting || old->state() == platform::SocketState::Open) {
    old->close(1000, "");
  }
}

bool RoomConnection::socketOpen() const {
  return socket_ && socket_->state() == platform::SocketState::Open;
}

void RoomConnection::onSocketOpen(std::uint64_t generation) {
  if (!currentSocket(generation)) return;
  sendHello();
}

void RoomConnection::onSocketMessage(std::uint64_t generation, const std::string& text) {
  // After a heartbeat timeout the socket remains current until its close event arrives; the open
  // check drops frames that come in between.
  if (!currentSocket(generation) || !socketOpen()) return;
  const ServerMessageRead read = readServerMessage(std::string_view(text));
  // A bad frame is reported and skipped; it does not end the connection.
  if (!read.ok()) {
    core_.report(read.error() == core::ReadProblem::Unreadable ? kUnreadableDataText : kUnrecognisedMessageText);
    return;
  }
  onMessage_(*read, generation);
}

void RoomConnection::onSocketClose(std::uint64_t generation) {
  if (!currentSocket(generation)) return;
  socket_.reset();
  stopHeartbeat();
  core_.setHandshake(false);
  core_.dropRoomWitness();
  core_.prepareForRetry();
  state_.latestProjectionVersion.reset();
  state_.duelProjectionSocketGeneration.reset();
  state_.duelSchemaDowngradeLatched = false;
  // A deliberate stop ends in Disconnected; any other close goes on to the back-off.
  if (state_.intentionallyClosed) {
    core_.setStatus(SessionStatus::Disconnected);
  } else {
    scheduleReconnect();
  }
}

// Withdraws the handshake and reports, but keeps the socket and schedules nothing: reconnection
// starts from onSocketClose, and doing it here too would count two attempts for one failure.
void RoomConnection::onSocketError(std::uint64_t generation) {
  if (!currentSocket(generation)) return;
  core_.setHandshake(false);
  core_.dropRoomWitness();
  core_.prepareForRetry();
  state_.duelProjectionSocketGeneration.reset();
  state_.duelSchemaDowngradeLatched = false;
  core_.report(kSocketErrorText);
}

void RoomConnection::sendHello() {
  state_.helloSession.reset();
  // A session is offered for resumption only to the server URL it belongs to. With a session from
  // another URL, helloSession stays empty and the hello carries no resume data.
  if (state_.session && state_.session->serverUrl == state_.serverUrl) state_.helloSession = state_.session;
  std::optional<HelloResume> resume;
  if (state_.helloSession) {
    resume = HelloResume{state_.helloSession->roomId, state_.helloSession->resumeToken, std::nullopt,
                         state_.latestRoomEventSeq};
    // The room event position is sent in every resume, the match event position only outside the
    // Duel namespace. An activeNamespace that is not set counts as outside.
    if (state_.activeNamespace != CommandNamespace::Duel) resume->afterEventSeq = state_.latestEventSeq;
  }
  // Goes through sendRaw because sendRequest refuses everything until the handshake is ready, and
  // the hello is what starts the handshake.
  sendRaw(helloMessage(resume));
}

// Needs only an open socket, which suits the hello and pings. False means the message was not sent
// and the player has already been told.
bool RoomConnection::sendRaw(const core::Json& message) {
  if (!socketOpen() || !socket_->send(serialiseFrame(message))) {
    core_.report(kNotReadyText);
    return false;
  }
  return true;
}

// The gate for messages that depend on a completed handshake; an open socket alone is not enough.
bool RoomConnection::sendRequest(const core::Json& message) {
  if (state_.status != SessionStatus::Connected || !state_.handshakeReady || !socketOpen()) {
    core_.report(kNotReadyText);
    return false;
  }
  return sendRaw(message);
}

void RoomConnection::cancelReconnectTimer() {
  if (!state_.reconnectTimer) return;
  services_.timers.clearTimeout(*state_.reconnectTimer);
  state_.reconnectTimer.reset();
}

void RoomConnection::scheduleReconnect() {
  if (state_.intentionallyClosed || state_.serverUrl.empty()) return;
  cancelReconnectTimer();
  // Counted before the delay is worked out, so the first retry asks for the delay of attempt 1.
  const int attempt = ++state_.reconnectAttempt;
  // Spreads retries by whole milliseconds from 0 to 249: a random value of 0.5 gives floor(125) =
  // 125. The clamp below covers a source that returns exactly 1, where 250 becomes 249.
  const double jitter = std::floor(services_.random.random() * 250);
  state_.reconnectTimer = services_.timers.setTimeout(reconnectDelay(attempt) + std::clamp(jitter, 0.0, 249.0), [this] {
    // The timer has fired, so its id is forgotten before openSocket would try to cancel it.
    state_.reconnectTimer.reset();
    openSocket(OpenMode::Reconnecting);
  });
  core_.setStatus(SessionStatus::Reconnecting);
}

void RoomConnection::startHeartbeat() {
  stopHeartbeat();
  // Patience is counted from now; a pong time left from an earlier socket could otherwise time out
  // the new one at its first tick.
  state_.lastPongAt = services_.timers.now();
  state_.heartbeatTimer = services_.timers.setTimeout(kHeartbeatIntervalMs, [this] { heartbeatTick(); });
}

void RoomConnection::heartbeatTick() {
  // Rearmed before any early return, so the ticking goes on until stopHeartbeat ends it.
  state_.heartbeatTimer = services_.timers.setTimeout(kHeartbeatIntervalMs, [this] { heartbeatTick(); });
  if (!socketOpen()) return;
  if (services_.timers.now() - state_.lastPongAt > kPongPatienceMs) {
    // The close event that follows schedules the reconnection.
    socket_->close(4000, "heartbeat timeout");
    return;
  }
  sendRaw(pingMessage());
}

void RoomConnection::stopHeartbeat() {
  if (!state_.heartbeatTimer) return;
  services_.timers.clearTimeout(*state_.heartbeatTimer);
  state_.heartbeatTimer.reset();
}

void RoomConnection::stopCommon() {
  // Set first, because scheduleReconnect refuses to run while it is true; nothing in the steps
  // below can then start a new attempt.
  state_.intentionallyClosed = true;
  cancelReconnectTimer();
  stopHeartbeat();
  core_.setHandshake(false);
  core_.clearPendingCommand();
  core_.endPendingRoomRequest(true);
  closeAndForgetSocket();
  core_.setStatus(SessionStatus::Disconnected);
}

// Gives up the session as well as the connection, so a later hello has nothing to resume.
void RoomConnection::stopAfterSessionReplaced() {
  stopCommon();
  core_.forgetSequenceNumbers();
  core_.dropRoomWitness();
  core_.publishProjection(nullptr);
  core_.applySession(std::nullopt);
}

// Unlike stopAfterSessionReplaced, this does not clear the session; it forgets the duel projection
// and the active namespace instead.
void RoomConnection::stopForProtocolMismatch() {
  stopCommon();
  core_.forgetSequenceNumbers();
  core_.dropRoomWitness();
  core_.publishProjection(nullptr);
  core_.forgetDuelProjection();
  state_.activeNamespace.reset();
  core_.report(kProtocolMismatchText);
}

void RoomConnection::reconnectWithoutSession() {
  core_.forgetSequenceNumbers();
  core_.setHandshake(false);
  core_.dropRoomWitness();
  core_.clearPendingCommand();
  core_.endPendingRoomRequest(true);
  // Given up before the socket is reopened, so that sendHello finds no session and asks for a
  // fresh start.
  core_.applySession(std::nullopt);
  core_.forgetDuelProjection();
  state_.activeNamespace.reset();
  core_.publishProjection(nullptr);
  stopHeartbeat();
  // Must be cleared before opening: if the socket could not be created, scheduleReconnect would
  // otherwise return at once and no retry would follow.
  state_.intentionallyClosed = false;
  state_.reconnectAttempt = 0;
  openSocket(OpenMode::Reconnecting);
}

}  // namespace lumenfall::room
