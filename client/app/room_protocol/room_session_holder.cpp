/*
 * Wraps one room session: operations go down to session_, and its notifications come back through
 * the handlers, which end in changed() so that the owner redraws. Most handlers ignore their
 * argument, because readers take the current value from the session's state. Only the last error,
 * the last receipt and failure, and the stored session are kept here.
 */
#include "client/app/room_protocol/room_session_holder.h"

namespace lumenfall::app {

RoomSessionHolder::RoomSessionHolder(platform::Platform& platform, std::string defaultAddress,
                                     std::function<void()> onChange)
    : onChange_(std::move(onChange)),
      defaultAddress_(std::move(defaultAddress)),
      session_(room::RoomSessionServices{platform.sessionStorage, platform.timers, platform.random, platform.sockets,
                                         defaultAddress_},
               handlers()) {
  // Taken before resuming, because resuming may report a session through onSession, which drops
  // this record.
  storedSession_ = session_.state().session;
  session_.resumeStoredSession();
}

room::RoomSessionHandlers RoomSessionHolder::handlers() {
  room::RoomSessionHandlers h;
  h.onStatus = [this](room::SessionStatus) { changed(); };
  h.onHandshake = [this](bool) { changed(); };
  h.onSession = [this](const std::optional<room::HeldSession>& session) {
    if (session) storedSession_.reset();
    changed();
  };
  h.onRoom = [this](const std::optional<std::string>&) { changed(); };
  h.onRoomView = [this](const room::RoomRecord*) { changed(); };
  h.onProjection = [this](const room::FoundationProjection*) { changed(); };
  h.onEvents = [this](const std::vector<room::MatchEvent>&) { changed(); };
  h.onRoomEvents = [this](const std::vector<room::RoomEvent>&) { changed(); };
  h.onDuelProjection = [this](const duel::DuelProjection*) { changed(); };
  h.onOwnerDeckConfirmation = [this](const room::AcceptedDeckConfirmation*) { changed(); };
  h.onRoomRequestResult = [this](const room::RoomRequestReceipt& receipt) {
    lastRoomRequestReceipt_ = receipt;
    lastRoomRequestFailure_.reset();
    changed();
  };
  h.onRoomRequestFailure = [this](const room::RoomRequestFailure& failure) {
    // The earlier receipt stays held beside the failure, so readers must match on the request id,
    // as RoomOperations does.
    lastRoomRequestFailure_ = failure;
    changed();
  };
  h.onPendingCommand = [this](bool) { changed(); };
  h.onPendingRequest = [this](bool) { changed(); };
  h.onChatPending = [this](bool) { changed(); };
  h.onChatMessages = [this](const std::vector<room::ChatMessage>&) { changed(); };
  h.onChatError = [this](const std::optional<std::string>&) { changed(); };
  h.onError = [this](const std::string& text) {
    lastError_ = text;
    // Raised before changed(), so a watcher that runs from it already sees the new revision.
    // Clearing the error text leaves the revision as it is.
    ++errorRevision_;
    changed();
  };
  return h;
}

// An address of only white space falls back to the default. changed() runs even when the result is
// false, since the error and the stored session were cleared either way.
bool RoomSessionHolder::connect(std::string_view address) {
  lastError_.reset();
  storedSession_.reset();
  const std::string_view trimmed = core::trimWhiteSpace(address);
  const bool result = session_.connect(trimmed.empty() ? std::string_view(defaultAddress_) : trimmed);
  changed();
  return result;
}

bool RoomSessionHolder::createRoom(std::string_view playerName, std::string_view rulesetId,
                                   const std::optional<room::EventRegion>& region) {
  lastError_.reset();
  const bool result = session_.createRoom(playerName, rulesetId, region);
  changed();
  return result;
}

bool RoomSessionHolder::joinRoom(std::string_view playerName, std::string_view roomId) {
  lastError_.reset();
  const bool result = session_.joinRoom(playerName, roomId);
  changed();
  return result;
}

// Unlike connect, createRoom and joinRoom, this neither clears the last error nor calls changed()
// itself.
std::optional<std::string> RoomSessionHolder::submitDeck(const cards::Deck& deck) {
  return session_.submitDeckTracked(cards::deckWireToJson(cards::toDeckWire(deck)));
}

void RoomSessionHolder::leave() {
  session_.leaveSession();
  changed();
}

void RoomSessionHolder::clearLastError() {
  lastError_.reset();
  changed();
}

RoomSessionFacts roomSessionFacts(const RoomSessionHolder& holder) {
  const room::RoomSessionState& state = holder.session().state();
  RoomSessionFacts facts;
  facts.socketConnected = state.status == room::SessionStatus::Connected;
  facts.handshakeComplete = state.handshakeReady;
  facts.roomId = holder.roomId();
  // The status stays empty while no room view is held, even if a room id is already known.
  if (holder.roomView()) facts.roomStatus = holder.roomView()->status;
  facts.duelProjectionHeld = state.duelProjection.has_value();
  if (state.duelProjection) facts.duelMatchId = state.duelProjection->match.matchId;
  return facts;
}

}  // namespace lumenfall::app
