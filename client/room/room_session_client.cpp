/*
 * Joins the pieces of a room session and carries out its beginning and end: connecting, resuming,
 * disconnecting and leaving. The pieces work on one state held by the core, and messages from the
 * connection go through a callback to the folder. connect clears what an earlier connection left
 * before it opens a socket, while disconnect stops the connection before it forgets the room.
 */
#include "client/room/room_session_client.h"

#include <algorithm>
#include <cmath>

#include "client/core/room_service_address.h"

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
  // Reached only by a value outside the enumerators, as every named status returns above.
  return "idle";
}

// An open connection still counts as Connecting until the handshake is done. Idle falls to the
// default and shows as Disconnected.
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

// Attempts 1, 2 and 5 give 500, 1000 and 8000 ms; attempt 6 would give 16000 and is cut to 15000.
// Zero and negative attempts count as the first.
double reconnectDelay(int attempt) {
  if (attempt < 1) attempt = 1;
  // Beyond 2^5 the cap already applies; stopping there keeps the power small.
  const int exponent = std::min(attempt - 1, 6);
  return std::min(500.0 * std::pow(2.0, exponent), 15000.0);
}

// The callback names folder_ before that member is constructed. This works because it captures
// only this and looks folder_ up when called, so no message may be delivered until construction
// has finished.
RoomSessionClient::RoomSessionClient(RoomSessionServices services, RoomSessionHandlers handlers)
    : core_(std::move(services), std::move(handlers)),
      state_(core_.state()),
      services_(core_.services()),
      connection_(
          core_, [this](const ServerMessage& message, std::uint64_t generation) { folder_.fold(message, generation); }),
      requests_(core_, connection_),
      folder_(core_, connection_, requests_) {}

RoomSessionClient::~RoomSessionClient() = default;

// --- connecting --------------------------------------------------------------------------------

bool RoomSessionClient::connect(std::string_view address) {
  // A refused address is reported and returns before any state changes, so a running session stays
  // as it was.
  const auto normalized = core::normalizeRoomServerAddress(address, services_.defaultAddress);
  if (!normalized) {
    core_.report(normalized.error() == core::AddressProblem::Credentials ? core::kAddressCredentialsText
                                                                         : kInvalidAddressText);
    return false;
  }
  state_.serverUrl = *normalized;
  // Worked out before the session is cleared below, because the comparison needs the old session's
  // address. Reconnecting to the same address keeps the session and the room facts.
  const bool otherAddress = state_.session && state_.session->serverUrl != state_.serverUrl;
  if (!state_.session || otherAddress) {
    core_.forgetDuelProjection();
    state_.activeNamespace.reset();
    core_.forgetRoomFacts();
  }
  state_.intentionallyClosed = false;
  state_.reconnectAttempt = 0;
  // A session belongs to the server that granted it, so another address drops it together with the
  // command still waiting.
  if (otherAddress) {
    core_.applySession(std::nullopt);
    core_.clearPendingCommand();
  }
  core_.setHandshake(false);
  core_.dropRoomWitness();
  core_.prepareForRetry();
  state_.latestProjectionVersion.reset();
  state_.roomVersion.reset();
  state_.roomStatus.reset();
  core_.publishProjection(nullptr);
  core_.endPendingRoomRequest(true);
  // The socket opens last, after the old versions and the pending room request are gone.
  connection_.openSocket(RoomConnection::OpenMode::Connecting);
  return true;
}

// True means that a session was held, not that the connection stands; connect reports a refused
// address itself.
bool RoomSessionClient::resumeStoredSession() {
  if (!state_.session) return false;
  connect(state_.session->serverUrl);
  return true;
}

// The address last connected to wins over the one kept in the session, which serves until connect
// has set one.
std::optional<std::string> RoomSessionClient::activeServerUrl() const {
  if (!state_.serverUrl.empty()) return state_.serverUrl;
  if (state_.session) return state_.session->serverUrl;
  return std::nullopt;
}

// --- reconnection and keep-alive ---------------------------------------------------------------

// --- stopping ----------------------------------------------------------------------------------

void RoomSessionClient::disconnect() {
  // The held session is not cleared here, so resumeStoredSession can still use it afterwards.
  connection_.stopCommon();
  core_.dropPendingChat();
  core_.dropRoomWitness();
  core_.forgetDuelProjection();
  state_.activeNamespace.reset();
  state_.roomVersion.reset();
  state_.roomStatus.reset();
  core_.forgetRoomFacts();
  core_.publishRoomView(nullptr);
}

// Disconnects first, then clears the session, after which there is nothing left to resume.
void RoomSessionClient::leaveSession() {
  disconnect();
  core_.applySession(std::nullopt);
}

}  // namespace lumenfall::room
