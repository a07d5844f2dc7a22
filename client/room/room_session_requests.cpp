// The room session's requests: room entry, commands with their retries,
// the two tracked room requests and chat.
#include "client/core/json_access.h"
#include "client/core/player_name.h"
#include "client/duel/command_correspondence.h"
#include "client/duel/duel_command.h"
#include "client/room/room_session_client.h"

namespace lumenfall::room {

namespace {

// A missing projection yields PaymentOnly, the same as one with another schema. Both
// submitDuelOperation and startCommand take the profile from here, so a command is read and
// rechecked under the same rules.
duel::CommandProfile profileOf(const std::optional<duel::DuelProjection>& projection) {
  return projection && projection->projectionSchema == duel::ProjectionSchema::V3Actions1
             ? duel::CommandProfile::V3Actions1
             : duel::CommandProfile::PaymentOnly;
}

}  // namespace

// Without a clock nothing is held back. Otherwise both numbers must reach the clock, and with
// requireNewer both must pass it. Against a clock of version 7 and event 20, a projection at
// version 7 and event 21 normally goes through, but requireNewer holds it back because its version
// is still 7.
bool isHeldBackByClock(const std::optional<AcknowledgedClock>& clock, std::int64_t stateVersion,
                       std::int64_t eventSeq) {
  if (!clock) return false;
  if (stateVersion < clock->stateVersion || eventSeq < clock->eventSeq) return true;
  return clock->requireNewer && (stateVersion == clock->stateVersion || eventSeq == clock->eventSeq);
}

// --- entering a room ---------------------------------------------------------------------------

bool RoomRequestTracker::createRoom(std::string_view playerName, std::string_view rulesetId,
                                    const std::optional<EventRegion>& region) {
  const auto name = core::checkedPlayerName(playerName);
  if (!name) {
    core_.report(kInvalidNameText);
    return false;
  }
  // The default is filled in before the region check, so a region passed with an empty ruleset id
  // is judged against the foundation ruleset.
  if (rulesetId.empty()) rulesetId = kFoundationRuleset;
  if (region && (rulesetId != kDuelRuleset || !isEventRegion(*region))) {
    core_.report(kInvalidRegionText);
    return false;
  }
  const std::string requestId = core_.nextRequestId("create");
  if (!connection_.sendRequest(createRoomMessage(requestId, *name, std::string(rulesetId), region))) return false;
  // Recorded only after the send succeeded and only while no session is held. The socket
  // generation is kept with the id so that the request stays tied to the connection it went out
  // on. A later create or join replaces it.
  if (!state_.session) state_.expectedSessionRequest = ExpectedSessionRequest{requestId, state_.socketGeneration};
  return true;
}

bool RoomRequestTracker::joinRoom(std::string_view playerName, std::string_view roomId) {
  const auto name = core::checkedPlayerName(playerName);
  if (!name) {
    core_.report(kInvalidNameText);
    return false;
  }
  // The trimmed id is both tested and sent, so a room id made of blanks counts as empty.
  const std::string_view trimmedRoom = core::trimWhiteSpace(roomId);
  if (trimmedRoom.empty()) {
    core_.report(kEmptyRoomIdText);
    return false;
  }
  const std::string requestId = core_.nextRequestId("join");
  if (!connection_.sendRequest(joinRoomMessage(requestId, std::string(trimmedRoom), *name))) return false;
  if (!state_.session) state_.expectedSessionRequest = ExpectedSessionRequest{requestId, state_.socketGeneration};
  return true;
}

bool RoomRequestTracker::syncEvents() {
  if (!state_.session) {
    core_.report(kNoSessionSyncText);
    return false;
  }
  // In a duel only the room event position is sent. An unset namespace takes the other branch,
  // where latestEventSeq may itself still be empty.
  const std::optional<std::int64_t> afterEventSeq =
      state_.activeNamespace == CommandNamespace::Duel ? std::nullopt : state_.latestEventSeq;
  return connection_.sendRequest(
      syncEventsMessage(core_.nextRequestId("sync-events"), afterEventSeq, state_.latestRoomEventSeq));
}

// --- foundation commands -----------------------------------------------------------------------

bool RoomRequestTracker::sendCommand(const FoundationCommand& command) {
  // An unset namespace compares unequal to Legacy and is refused too. The projection version
  // checked here is dereferenced below as the version the command expects.
  if (state_.activeNamespace != CommandNamespace::Legacy || !state_.latestProjectionVersion) {
    core_.report(kNoProjectionText);
    return false;
  }
  if (state_.pendingCommand) {
    core_.report(kCommandPendingText);
    return false;
  }
  // The empty JSON, null packet and empty match id fill the slots that only duel commands use. A
  // match without a known event sequence counts as 0.
  return startCommand(CommandNamespace::Legacy, command, core::Json(), nullptr, *state_.latestProjectionVersion,
                      state_.latestEventSeq.value_or(0), "");
}

bool RoomRequestTracker::pass() {
  FoundationCommand command;
  command.type = FoundationCommand::Type::Pass;
  return sendCommand(command);
}

bool RoomRequestTracker::concede() {
  FoundationCommand command;
  command.type = FoundationCommand::Type::Concede;
  return sendCommand(command);
}

// Only the instance id is checked here. Absent targets stay absent and are not turned into an
// empty list.
bool RoomRequestTracker::playCard(std::string_view instanceId, const std::optional<std::vector<Target>>& targets) {
  if (instanceId.empty()) {
    core_.report(kInvalidHandCardText);
    return false;
  }
  FoundationCommand command;
  command.type = FoundationCommand::Type::PlayCard;
  command.instanceId = std::string(instanceId);
  command.targets = targets;
  return sendCommand(command);
}

bool RoomRequestTracker::respondPrompt(std::string_view promptId, std::string_view optionId,
                                       std::optional<std::int64_t> stateVersion) {
  if (promptId.empty() || optionId.empty()) {
    core_.report(kInvalidChoiceText);
    return false;
  }
  FoundationCommand command;
  command.type = FoundationCommand::Type::RespondToPrompt;
  command.promptId = std::string(promptId);
  command.optionId = std::string(optionId);
  // This version is part of the command itself and is separate from expectedVersion, which
  // sendCommand takes from the latest projection. A retry refreshes expectedVersion but leaves
  // this one as given.
  command.stateVersion = stateVersion;
  return sendCommand(command);
}

// --- duel commands -----------------------------------------------------------------------------

bool RoomRequestTracker::duelContextIsCurrent() const {
  // HeldSession's equality covers all four fields, so a projection stored under another token or
  // server address does not count. The next comparison ties the session to the address in use now,
  // since the two could agree with each other and still both be out of date.
  return state_.duelProjectionContext && state_.session && *state_.duelProjectionContext == *state_.session &&
         state_.session->serverUrl == state_.serverUrl && core_.rosterHoldsSessionPlayer();
}

// Gates new duel commands. retryPendingCommand applies a looser test of its own, without the clock
// or the ended phase, because its command has already passed this gate once.
bool RoomRequestTracker::duelProjectionActionable() const {
  if (state_.activeNamespace != CommandNamespace::Duel || !state_.duelProjection) return false;
  // A projection from another socket generation is not enough to act on, and an unset generation
  // is unequal to any number, so it fails as well.
  if (state_.duelProjectionSocketGeneration != state_.socketGeneration || !connection_.hasSocket()) return false;
  const duel::DuelMatch& match = state_.duelProjection->match;
  if (isHeldBackByClock(state_.duelAcknowledgedClock, match.stateVersion, match.eventSeq)) return false;
  if (!duelContextIsCurrent()) return false;
  // Stages other than Playing remain actionable. Within Playing, only a frame in the Ended phase
  // closes the match to commands, and the playing part is tested before it is dereferenced.
  return !(match.stage == duel::MatchStage::Playing && match.playing &&
           match.playing->frame.phase == duel::Phase::Ended);
}

bool RoomRequestTracker::submitDuelCommand(const core::Json& command) {
  return submitDuelOperation(command, nullptr);
}

bool RoomRequestTracker::submitDuelCommandPacket(const core::Json& packet) {
  const auto read = duel::readCommandPacket(packet);
  // The packet must name exactly the version now held: one made for version 12 is refused once the
  // projection stands at 13. The order matters, as the projection is dereferenced only after it is
  // known to exist.
  if (!read || !state_.duelProjection ||
      state_.duelProjection->projectionSchema != duel::ProjectionSchema::V3Actions1 ||
      read->expectedVersion != state_.duelProjection->match.stateVersion) {
    core_.report(kStalePacketText);
    return false;
  }
  // The pointer refers to a local value, which is enough because startCommand copies the two ids
  // out of it and keeps no pointer.
  return submitDuelOperation(core::member(packet, "command"), &*read);
}

bool RoomRequestTracker::submitDuelOperation(const core::Json& command, const duel::CommandPacket* packet) {
  const duel::CommandProfile profile = profileOf(state_.duelProjection);
  // The typed form serves only the comparison with the offers. What is stored and sent is the JSON
  // that was passed in.
  const auto typed = duel::readDuelCommand(command, profile);
  if (!typed) {
    core_.report(kInvalidDuelCommandText);
    return false;
  }
  if (state_.pendingCommand) {
    core_.report(kCommandPendingText);
    return false;
  }
  if (!duelProjectionActionable()) {
    core_.report(kNoActionableDuelText);
    return false;
  }
  // Dereferencing is valid here because duelProjectionActionable has just confirmed that a
  // projection is held.
  const duel::DuelProjection& projection = *state_.duelProjection;
  bool offered = false;
  for (const auto& action : projection.actions) {
    // Disabled actions are skipped, so a command that matches nothing but a disabled offer is
    // refused like one that was not offered at all.
    if (action.enabled && duel::commandMatchesOffer(*typed, action, projection)) {
      offered = true;
      break;
    }
  }
  if (!offered) {
    core_.report(kNotOfferedText);
    return false;
  }
  return startCommand(CommandNamespace::Duel, std::nullopt, command, packet, projection.match.stateVersion,
                      projection.match.eventSeq, projection.match.matchId);
}

// --- the pending command -----------------------------------------------------------------------

bool RoomRequestTracker::startCommand(CommandNamespace commandNamespace,
                                      const std::optional<FoundationCommand>& foundation, const core::Json& duelCommand,
                                      const duel::CommandPacket* packet, std::int64_t expectedVersion,
                                      std::int64_t eventSeq, const std::string& matchId) {
  // Foundation and duel commands both end here, and one pending slot serves the two. Every check
  // comes before the slot is filled, so a refusal leaves no trace in the state.
  if (state_.pendingCommand) {
    core_.report(kCommandPendingText);
    return false;
  }
  if (!state_.session) {
    core_.report(kNoSessionText);
    return false;
  }
  if (!state_.handshakeReady || state_.status != SessionStatus::Connected) {
    core_.report(kNotReadyText);
    return false;
  }
  PendingCommand pending;
  pending.commandNamespace = commandNamespace;
  pending.foundationCommand = foundation;
  if (commandNamespace == CommandNamespace::Duel) {
    pending.duelCommand = duelCommand;
    if (!duel::checkDuelCommand(pending.duelCommand, profileOf(state_.duelProjection))) {
      core_.report(kInvalidDuelCommandText);
      return false;
    }
    // The profile name is set just for the V3Actions1 schema; otherwise it stays empty and is
    // passed on empty to duelCommandMessage.
    if (state_.duelProjection && state_.duelProjection->projectionSchema == duel::ProjectionSchema::V3Actions1) {
      pending.duelCommandProfile = std::string(duel::kWindowCommandProfile);
    }
  }
  // The command id is chosen once and kept through all retries, while each sending gets its own
  // request id. A packet brings both ids for the first sending.
  pending.commandId = packet ? packet->commandId : services_.random.randomUuid();
  if (pending.commandId.empty()) {
    core_.report(kNoSecureIdText);
    return false;
  }
  pending.requestId = packet ? packet->requestId : core_.nextRequestId("command");
  pending.expectedVersion = expectedVersion;
  pending.eventSeq = eventSeq;
  pending.matchId = matchId;
  pending.session = *state_.session;
  pending.socketGeneration = state_.socketGeneration;
  // Gathers every request id used for this command with its socket generation; retries add to the
  // map and do not replace earlier entries.
  pending.sentRequests[pending.requestId] = state_.socketGeneration;
  // The slot must be filled before the send, because sendPendingCommand reads the command from the
  // state. The handler therefore hears of the pending command before the message leaves.
  state_.pendingCommand = std::move(pending);
  if (handlers_.onPendingCommand) handlers_.onPendingCommand(true);
  if (!sendPendingCommand()) {
    // A failed first sending drops the command, whereas a failed retry keeps it through
    // prepareForRetry.
    core_.clearPendingCommand();
    return false;
  }
  armCommandTimer();
  return true;
}

bool RoomRequestTracker::sendPendingCommand() {
  // Needs a pending command, and for the legacy namespace one with its foundation command set,
  // since both are dereferenced unchecked.
  const PendingCommand& pending = *state_.pendingCommand;
  if (pending.commandNamespace == CommandNamespace::Legacy) {
    return connection_.sendRequest(
        commandMessage(pending.requestId, pending.commandId, pending.expectedVersion, *pending.foundationCommand));
  }
  return connection_.sendRequest(duelCommandMessage(pending.duelCommandProfile, pending.requestId, pending.commandId,
                                                    pending.expectedVersion, pending.duelCommand));
}

void RoomRequestTracker::armCommandTimer() {
  PendingCommand& pending = *state_.pendingCommand;
  // Cancelling the former timer keeps at most one running per command, so one sending cannot
  // trigger two retries.
  if (pending.timeoutTimer) services_.timers.clearTimeout(*pending.timeoutTimer);
  pending.timeoutTimer = services_.timers.setTimeout(kConfirmationTimeoutMs, [this] {
    if (!state_.pendingCommand) return;
    // The timer has fired, so its id is forgotten before the retry; otherwise armCommandTimer
    // would try to cancel a spent one. The retry is forced because a timeout does not set
    // retryDue.
    state_.pendingCommand->timeoutTimer.reset();
    retryPendingCommand(true);
  });
}

void RoomRequestTracker::retryPendingCommand(bool force) {
  if (!state_.pendingCommand) return;
  PendingCommand& pending = *state_.pendingCommand;
  if (!force && !pending.retryDue) return;
  // A command belongs to the session it was issued in. Once that session is gone the command is
  // dropped without a report, and the reference taken above must not be used after the clearing.
  if (!core_.heldSessionOnCurrentAddress(pending.session)) {
    core_.clearPendingCommand();
    return;
  }
  // While the connection or namespace does not fit, the command stays pending and no attempt is
  // counted.
  if (state_.status != SessionStatus::Connected || !state_.handshakeReady || !connection_.socketOpen() ||
      state_.activeNamespace != pending.commandNamespace) {
    return;
  }
  // A duel command is repeated only within its own match and keeps its original expected version.
  // A foundation command takes the version and event sequence of the latest projection instead.
  if (pending.commandNamespace == CommandNamespace::Duel) {
    if (!duelContextIsCurrent() || state_.duelProjectionSocketGeneration != state_.socketGeneration ||
        state_.duelProjection->match.matchId != pending.matchId) {
      return;
    }
  } else {
    if (!state_.latestProjectionVersion) return;
    pending.expectedVersion = *state_.latestProjectionVersion;
    pending.eventSeq = state_.latestEventSeq.value_or(0);
  }
  // The count starts at 1 for the first sending and is tested before it is raised, so kMaxSendings
  // is the total, not the number of retries. With a limit of 3, say, the timeout after the third
  // sending ends here.
  if (pending.attempt >= kMaxSendings) {
    core_.clearPendingCommand();
    core_.report(kCommandTimeoutText);
    return;
  }
  ++pending.attempt;
  pending.retryDue = false;
  pending.requestId = core_.nextRequestId("command");
  pending.sentRequests[pending.requestId] = state_.socketGeneration;
  pending.socketGeneration = state_.socketGeneration;
  if (!sendPendingCommand()) {
    core_.prepareForRetry();
    return;
  }
  armCommandTimer();
}

// --- room requests -----------------------------------------------------------------------------

std::optional<std::string> RoomRequestTracker::submitDeckTracked(const core::Json& deck) {
  const auto wire = deckWireForm(deck);
  if (!wire) {
    core_.report(kInvalidDeckText);
    return std::nullopt;
  }
  if (!state_.roomVersion) {
    core_.report(kNoRoomVersionDeckText);
    return std::nullopt;
  }
  if (state_.pendingRoomRequest) {
    core_.report(kRoomRequestPendingText);
    return std::nullopt;
  }
  if (!state_.session) {
    core_.report(kNoSessionText);
    return std::nullopt;
  }
  const std::string requestId = core_.nextRequestId("submit-deck");
  // Building the message can still fail after the wire form was accepted, and is reported as the
  // same deck error.
  const auto message = submitDeckMessage(requestId, *state_.roomVersion, *wire);
  if (!message) {
    core_.report(kInvalidDeckText);
    return std::nullopt;
  }
  return startRoomRequest(RoomRequestType::SubmitDeck, *message, std::nullopt);
}

std::optional<std::string> RoomRequestTracker::setReadyTracked(bool ready) {
  if (!state_.roomVersion) {
    core_.report(kNoRoomVersionReadyText);
    return std::nullopt;
  }
  if (state_.pendingRoomRequest) {
    core_.report(kRoomRequestPendingText);
    return std::nullopt;
  }
  if (!state_.session) {
    core_.report(kNoSessionText);
    return std::nullopt;
  }
  // The flag goes in twice: inside the message for the server, and beside it for the tracking
  // record.
  return startRoomRequest(RoomRequestType::SetReady,
                          setReadyMessage(core_.nextRequestId("set-ready"), *state_.roomVersion, ready), ready);
}

std::optional<std::string> RoomRequestTracker::startRoomRequest(RoomRequestType type, const core::Json& message,
                                                                std::optional<bool> ready) {
  PendingRoomRequest request;
  // Precondition: a session is held and no room request is pending, which both callers check. The
  // id is read back from the message, so the record cannot differ from what is sent.
  request.requestId = std::string(core::textOf(core::member(message, "requestId")));
  request.requestType = type;
  request.ready = ready;
  request.roomId = state_.session->roomId;
  request.playerId = state_.session->playerId;
  request.resumeToken = state_.session->resumeToken;
  request.socketGeneration = state_.socketGeneration;
  state_.pendingRoomRequest = request;
  if (handlers_.onPendingRequest) handlers_.onPendingRequest(true);
  if (!connection_.sendRequest(message)) {
    core_.endPendingRoomRequest(false);
    return std::nullopt;
  }
  // The callback keeps its own copy of the id, so a late timer cannot end a newer request that has
  // since taken the slot. Unlike a command, a room request is not sent again: one timeout ends it.
  const std::string requestId = request.requestId;
  state_.pendingRoomRequest->timeoutTimer = services_.timers.setTimeout(kConfirmationTimeoutMs, [this, requestId] {
    if (!state_.pendingRoomRequest || state_.pendingRoomRequest->requestId != requestId) return;
    state_.pendingRoomRequest->timeoutTimer.reset();
    core_.endPendingRoomRequest(true);
    core_.report(kRoomRequestTimeoutText);
  });
  return requestId;
}

// --- chat --------------------------------------------------------------------------------------

bool RoomRequestTracker::sendChat(std::string_view text) {
  // The length check and the message both use the trimmed text, so surrounding blanks neither
  // count nor travel.
  const std::string trimmed(core::trimWhiteSpace(text));
  if (!core::isChatText(core::Json(trimmed))) {
    core_.setChatError(std::string(kChatLengthText));
    return false;
  }
  if (state_.pendingChat || !state_.session || !state_.handshakeReady || state_.status != SessionStatus::Connected) {
    core_.setChatError(std::string(kChatNotReadyText));
    return false;
  }
  // Chosen once per message and reused by every attempt, while attemptPendingChat draws a new
  // request id each time.
  const std::string messageId = services_.random.randomUuid();
  if (messageId.empty()) {
    core_.setChatError(std::string(kChatNoIdText));
    return false;
  }
  PendingChat chat;
  chat.messageId = messageId;
  chat.text = trimmed;
  chat.session = *state_.session;
  state_.pendingChat = std::move(chat);
  core_.setChatError(std::nullopt);
  if (handlers_.onChatPending) handlers_.onChatPending(true);
  // The result of this first attempt is not passed on: true means that the message was taken up,
  // not that it was sent.
  attemptPendingChat();
  return true;
}

void RoomRequestTracker::attemptPendingChat() {
  if (!state_.pendingChat) return;
  PendingChat& chat = *state_.pendingChat;
  // A message written in one session must not surface in another, so any change of session or
  // address drops it. The reference is dead after the drop.
  if (!state_.session || *state_.session != chat.session || chat.session.serverUrl != state_.serverUrl) {
    core_.dropPendingChat();
    return;
  }
  if (!state_.handshakeReady || state_.status != SessionStatus::Connected) return;
  // Attempts start at 0 and are raised before each sending, the first included, so here too the
  // limit is the total number of sendings.
  if (chat.attempts >= kMaxSendings) {
    core_.dropPendingChat();
    core_.setChatError(std::string(kChatTimeoutText));
    return;
  }
  ++chat.attempts;
  chat.requestId = core_.nextRequestId("chat-send");
  chat.socketGeneration = state_.socketGeneration;
  if (!connection_.sendRequest(chatSendMessage(chat.requestId, chat.messageId, chat.text))) {
    core_.dropPendingChat();
    return;
  }
  if (chat.timer) services_.timers.clearTimeout(*chat.timer);
  // The timeout simply runs the whole method again, which either sends once more, waits, or gives
  // up.
  chat.timer = services_.timers.setTimeout(kConfirmationTimeoutMs, [this] {
    if (!state_.pendingChat) return;
    state_.pendingChat->timer.reset();
    attemptPendingChat();
  });
}

void RoomRequestTracker::sendChatSync() {
  if (!state_.session || !state_.handshakeReady || state_.status != SessionStatus::Connected) return;
  // The number of held messages serves as the position to continue from. That equals the last
  // sequence number as long as the list starts at 1 and has no gaps: 12 messages ask for what
  // follows number 12.
  connection_.sendRequest(
      chatSyncMessage(core_.nextRequestId("chat-sync"), static_cast<std::int64_t>(state_.chatMessages.size())));
}

}  // namespace lumenfall::room
