// The room session's state and the steps all its pieces share: notifications to the owner, the
// trackers' clean-up, the match facts the pages read, and the session record with its resume record.
#include <map>

#include "client/room/room_session_client.h"
#include "client/room/session_resume_record.h"

namespace lumenfall::room {

namespace {

// An empty list forgets every entry; otherwise entries are merged by sequence number, a later copy of a
// sequence number replacing the earlier one, and kept in order.
template <typename Entry>
void mergeBySeq(std::vector<Entry>& held, const std::vector<Entry>& arrived) {
  // Clearing first matters to the publish methods below, which pass an empty list to wipe the log
  // they hold.
  if (arrived.empty()) {
    held.clear();
    return;
  }
  // The map sorts by sequence number and keeps one entry for each. Held entries go in first, so an
  // arriving one wins: held 3, 4 and arrived 4, 5 give 3, the new 4, then 5.
  std::map<std::int64_t, Entry> bySeq;
  for (auto& entry : held) bySeq.insert_or_assign(entry.seq, std::move(entry));
  for (const auto& entry : arrived) bySeq.insert_or_assign(entry.seq, entry);
  held.clear();
  for (auto& [seq, entry] : bySeq) held.push_back(std::move(entry));
}

}  // namespace

SessionCore::SessionCore(RoomSessionServices services, RoomSessionHandlers handlers)
    : services_(std::move(services)), handlers_(std::move(handlers)) {
  // A stored session is in place before the first connection. No handler is told of it here;
  // onSession is first called from applySession.
  state_.session = readResumeRecord(services_.sessionStorage);
}

// Cancels the timers still running for the command, the room request and the chat message, so that
// none of them fires once this object is gone. No handler is called.
SessionCore::~SessionCore() {
  if (state_.pendingCommand && state_.pendingCommand->timeoutTimer) {
    services_.timers.clearTimeout(*state_.pendingCommand->timeoutTimer);
  }
  if (state_.pendingRoomRequest && state_.pendingRoomRequest->timeoutTimer) {
    services_.timers.clearTimeout(*state_.pendingRoomRequest->timeoutTimer);
  }
  if (state_.pendingChat && state_.pendingChat->timer) services_.timers.clearTimeout(*state_.pendingChat->timer);
}

// The state is written before the handler runs, so a handler that reads the session back sees the
// new status. An unchanged status is not announced again.
void SessionCore::setStatus(SessionStatus status) {
  if (state_.status == status) return;
  state_.status = status;
  if (handlers_.onStatus) handlers_.onStatus(status);
}

void SessionCore::setHandshake(bool ready) {
  if (state_.handshakeReady == ready) return;
  state_.handshakeReady = ready;
  if (handlers_.onHandshake) handlers_.onHandshake(ready);
}

void SessionCore::report(std::string_view text) {
  if (handlers_.onError) handlers_.onError(std::string(text));
}

// Unlike setStatus, this announces even an unchanged value; an empty optional tells the owner to
// remove the text.
void SessionCore::setChatError(const std::optional<std::string>& text) {
  state_.chatError = text;
  if (handlers_.onChatError) handlers_.onChatError(text);
}

// Null means that no projection is held any more, and the handler receives the null as well.
void SessionCore::publishProjection(const FoundationProjection* projection) {
  if (projection) {
    state_.projection = *projection;
  } else {
    state_.projection.reset();
  }
  if (handlers_.onProjection) handlers_.onProjection(projection);
}

// The owner gets just the arrived entries, not the merged list, and has to merge them itself. An
// empty list wipes both sides, so a caller must not pass one on merely because nothing new came.
void SessionCore::publishMatchEvents(const std::vector<MatchEvent>& events) {
  mergeBySeq(state_.matchEvents, events);
  if (handlers_.onEvents) handlers_.onEvents(events);
}

void SessionCore::publishRoomEvents(const std::vector<RoomEvent>& events) {
  mergeBySeq(state_.roomEvents, events);
  if (handlers_.onRoomEvents) handlers_.onRoomEvents(events);
}

void SessionCore::publishRoomId(const std::optional<std::string>& roomId) {
  state_.roomId = roomId;
  if (handlers_.onRoom) handlers_.onRoom(roomId);
}

void SessionCore::publishRoomView(const RoomRecord* room) {
  if (room) {
    state_.roomView = *room;
  } else {
    state_.roomView.reset();
  }
  if (handlers_.onRoomView) handlers_.onRoomView(room);
}

// The timer has to be cancelled before the reset, which discards its handle. The owner is told
// only if a command was really pending.
void SessionCore::clearPendingCommand() {
  if (!state_.pendingCommand) return;
  if (state_.pendingCommand->timeoutTimer) services_.timers.clearTimeout(*state_.pendingCommand->timeoutTimer);
  state_.pendingCommand.reset();
  if (handlers_.onPendingCommand) handlers_.onPendingCommand(false);
}

void SessionCore::endPendingRoomRequest(bool notifyFailure) {
  if (!state_.pendingRoomRequest) return;
  // The request is moved out and the slot emptied before any handler runs. A handler may therefore
  // start a new request without having it wiped here, and the failure notice still has its fields.
  const PendingRoomRequest request = std::move(*state_.pendingRoomRequest);
  state_.pendingRoomRequest.reset();
  if (request.timeoutTimer) services_.timers.clearTimeout(*request.timeoutTimer);
  if (handlers_.onPendingRequest) handlers_.onPendingRequest(false);
  if (notifyFailure && handlers_.onRoomRequestFailure) {
    handlers_.onRoomRequestFailure(RoomRequestFailure{request.requestId, request.requestType, request.roomId,
                                                      request.playerId, request.socketGeneration});
  }
}

void SessionCore::dropPendingChat() {
  if (!state_.pendingChat) return;
  if (state_.pendingChat->timer) services_.timers.clearTimeout(*state_.pendingChat->timer);
  state_.pendingChat.reset();
  if (handlers_.onChatPending) handlers_.onChatPending(false);
}

// Also empties the list of retired matches, so this is for leaving a session, not for moving
// between matches of one room. The owner is told even if nothing was held.
void SessionCore::forgetDuelProjection() {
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

// With these unset, the folding has nothing to compare against and takes the next message of each
// kind as its new starting point.
void SessionCore::forgetSequenceNumbers() {
  state_.latestProjectionVersion.reset();
  state_.roomVersion.reset();
  state_.latestEventSeq.reset();
  state_.latestRoomEventSeq.reset();
}

// Until the next room update sets the view fields again, no deck confirmation can be accepted,
// because acceptance compares against them. A confirmation waiting for its room update is dropped
// too.
void SessionCore::dropRoomWitness() {
  const bool held = state_.ownerDeckConfirmation.has_value();
  state_.ownerDeckConfirmation.reset();
  if (held && handlers_.onOwnerDeckConfirmation) handlers_.onOwnerDeckConfirmation(nullptr);
  state_.pendingOwnerDeckEcho.reset();
  state_.roomSelfDeckSubmitted.reset();
  state_.roomViewSocketGeneration.reset();
  state_.roomViewEventSeq.reset();
  state_.roomViewStatus.reset();
}

// An unset roster or ruleset means unknown, which the folding checks let pass, rather than a
// mismatch.
void SessionCore::forgetRoomFacts() {
  state_.legacyProjectionSeen = false;
  state_.roomRulesetId.reset();
  state_.roomRoster.reset();
}

// The chat message and the command survive a lost connection: only their timers stop, and the
// command is marked as due for resending. A room request is tied to its socket, so it ends as
// failed.
void SessionCore::prepareForRetry() {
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

void SessionCore::clearChat() {
  state_.chatMessages.clear();
  if (handlers_.onChatMessages) handlers_.onChatMessages(state_.chatMessages);
  setChatError(std::nullopt);
}

bool SessionCore::heldSessionOnCurrentAddress(const HeldSession& session) const {
  return state_.session && *state_.session == session && session.serverUrl == state_.serverUrl;
}

// Before the first room update the roster is unknown, and the session's player is then taken to be
// in it.
bool SessionCore::rosterHoldsSessionPlayer() const {
  return state_.session && (!state_.roomRoster || state_.roomRoster->count(state_.session->playerId) > 0);
}

void SessionCore::applySession(const std::optional<HeldSession>& session) {
  // The dereference of state_.session is guarded: it is reached only when both sides are known to
  // hold a session.
  const bool differs =
      session.has_value() != state_.session.has_value() ||
      (session && (!session->sameSession(*state_.session) || session->serverUrl != state_.session->serverUrl));
  // Reached with the same session and address, as after a plain reconnect, this block is skipped,
  // and the pending command, chat and duel projection stay. Otherwise everything tied to the old
  // session goes.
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
    // The event logs are wiped only when leaving a held session; a first session has no earlier
    // one to clean up after.
    if (heldBefore) {
      publishMatchEvents({});
      publishRoomEvents({});
    }
  }
  // Set after the clean-up, so handlers called during it still see the previous session.
  state_.session = session;
  storeResumeRecord(services_.sessionStorage, session);
  if (handlers_.onSession) handlers_.onSession(state_.session);
  publishRoomId(session ? std::optional<std::string>(session->roomId) : std::nullopt);
  // The room view is dropped even for an unchanged session; the next room update brings it back.
  publishRoomView(nullptr);
}

}  // namespace lumenfall::room
