// Folding of the connection and room messages into the room session: welcome, room updates with
// their owner deck confirmations, room events, chat, request results and pong.
#include <algorithm>

#include "client/room/room_session_client.h"
#include "client/room/session_error_texts.h"

namespace lumenfall::room {

namespace {
// Joins the lambdas below into one visitor. A new message type without its own lambda then fails
// to compile instead of being skipped at run time.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
}  // namespace

// The generation is the number of the socket the message arrived on. It travels with the message
// so that a fold can drop what a replaced socket still delivers.
void SessionFolder::fold(const ServerMessage& message, std::uint64_t generation) {
  std::visit(Overloaded{
                 [&](const Welcome& m) { foldWelcome(m, generation); },
                 [&](const RoomUpdate& m) { foldRoom(m.room, generation); },
                 [&](const RoomEvents& m) { foldRoomEvents(m, generation); },
                 [&](const RoomChat& m) { foldRoomChat(m, generation); },
                 [&](const RoomChatAccepted& m) { foldChatAccepted(m, generation); },
                 [&](const RequestResult& m) { foldRequestResult(m, generation); },
                 [&](const ErrorMessage& m) { foldError(m, generation); },
                 [&](const Pong&) { state_.lastPongAt = services_.timers.now(); },
                 [&](const ProjectionMessage& m) { foldProjection(m, generation); },
                 [&](const EventsMessage& m) { foldEvents(m, generation); },
                 [&](const DuelProjectionMessage& m) { foldDuelProjection(m, generation); },
                 [&](const duel::OwnerDeckConfirmation& m) { foldOwnerDeckConfirmation(m, generation); },
             },
             message);
}

// The gate for everything tied to a room: current open socket, finished handshake, and a complete
// session for this room on this address. Callers dereference state_.session once this has returned
// true, so the test for a held session must stay in it.
bool SessionFolder::belongsToActiveRoom(std::string_view roomId, std::uint64_t generation) const {
  if (!connection_.currentSocket(generation) || state_.status != SessionStatus::Connected || !state_.handshakeReady ||
      !connection_.socketOpen() || !state_.session) {
    return false;
  }
  const HeldSession& session = *state_.session;
  return session.roomId == roomId && !session.playerId.empty() && !session.resumeToken.empty() &&
         session.serverUrl == state_.serverUrl && core_.rosterHoldsSessionPlayer();
}

// --- welcome -----------------------------------------------------------------------------------

void SessionFolder::foldWelcome(const Welcome& welcome, std::uint64_t generation) {
  // Checked before anything is stored, so an incompatible server leaves the session state as it
  // was.
  if (welcome.protocolVersion != kProtocolVersion) {
    connection_.stopForProtocolMismatch();
    return;
  }
  if (state_.status != SessionStatus::Connected && state_.status != SessionStatus::Connecting &&
      state_.status != SessionStatus::Reconnecting) {
    return;
  }
  // Compares room, player and token. A welcome without a session grants nothing and yields false.
  // The caller must make sure that held has a value.
  const auto grantsHeld = [&](const std::optional<HeldSession>& held) {
    return welcome.session && welcome.session->roomId == held->roomId && welcome.session->playerId == held->playerId &&
           welcome.session->resumeToken == held->resumeToken;
  };
  // A further welcome on a finished handshake. With a session held, it must grant that same
  // session again. Without one, it counts only if it brings a session and one was expected from a
  // request on this very socket.
  if (state_.handshakeReady) {
    if (state_.session && !grantsHeld(state_.session)) {
      connection_.stopAfterSessionReplaced();
      return;
    }
    if (!state_.session && (!welcome.session || !state_.expectedSessionRequest ||
                            state_.expectedSessionRequest->socketGeneration != generation)) {
      return;
    }
  } else if (state_.helloSession && !grantsHeld(state_.helloSession)) {
    // The handshake offered a session and the answer does not give it back, so that session is
    // treated as replaced.
    connection_.stopAfterSessionReplaced();
    return;
  }

  // All refusals are behind this point. The retry count starts over, and the pong time is set to
  // now so that the heartbeat does not measure from an older connection.
  state_.reconnectAttempt = 0;
  state_.lastPongAt = services_.timers.now();
  // The welcome carries no address, so the current one is added; later checks compare it with
  // state_.serverUrl.
  if (welcome.session) {
    core_.applySession(HeldSession{welcome.session->roomId, welcome.session->playerId, welcome.session->resumeToken,
                                   state_.serverUrl});
    state_.expectedSessionRequest.reset();
  } else if (state_.session && state_.session->serverUrl == state_.serverUrl) {
    // The server granted nothing, so a session held for this address is given up. One that belongs
    // to another address is left alone.
    core_.applySession(std::nullopt);
  }
  // applySession drops the command only when the session changes. This also catches a command that
  // was issued under a session other than the one now held.
  if (state_.pendingCommand && !(state_.session && state_.pendingCommand->session == *state_.session)) {
    core_.clearPendingCommand();
  }
  // Handshake and status come before the three requests at the end, because a connection counts as
  // usable only with both set.
  core_.setHandshake(true);
  connection_.startHeartbeat();
  core_.setStatus(SessionStatus::Connected);
  requests_.retryPendingCommand(false);
  requests_.sendChatSync();
  requests_.attemptPendingChat();
}

// --- room updates and owner deck confirmations -------------------------------------------------

void SessionFolder::foldRoom(const RoomRecord& room, std::uint64_t generation) {
  // The checks down to the ruleset test come before any room fact is stored, so a refused update
  // changes none of them.
  if (!belongsToActiveRoom(room.roomId, generation)) return;
  const std::string& playerId = state_.session->playerId;
  // An update that does not list the session's own player is ignored. The entry found also
  // supplies the submitted-deck flag further down.
  const auto self = std::find_if(room.players.begin(), room.players.end(),
                                 [&](const RoomPlayer& player) { return player.id == playerId; });
  if (self == room.players.end()) return;
  // Only older updates are dropped. An equal version passes, so the same room state sent again can
  // restore a view that applySession cleared.
  if (state_.roomVersion && room.roomVersion < *state_.roomVersion) return;
  if (state_.latestRoomEventSeq && room.roomEventSeq < *state_.latestRoomEventSeq) return;

  // While a duel is shown, the room must have the duel ruleset and the same players. Equal size
  // plus every room player found in the match makes the two rosters agree: a match of a and b
  // contradicts a room of a and c. This ends the connection, whereas an outdated update is merely
  // skipped.
  if (state_.activeNamespace == CommandNamespace::Duel && state_.duelProjection) {
    const auto& roster = state_.duelProjection->match.roster;
    const bool contradicts = room.rulesetId != kDuelRuleset || room.players.size() != roster.size() ||
                             std::any_of(room.players.begin(), room.players.end(), [&](const RoomPlayer& player) {
                               return std::none_of(roster.begin(), roster.end(), [&](const duel::RosterEntry& entry) {
                                 return entry.playerId == player.id;
                               });
                             });
    if (contradicts) {
      connection_.stopAfterSessionReplaced();
      return;
    }
  }
  // Once known, the ruleset of a room does not change until the room facts are forgotten.
  if (state_.roomRulesetId && *state_.roomRulesetId != room.rulesetId) return;

  // The room went back to waiting after a match: only a fresh match may follow.
  if (state_.duelProjection && state_.roomStatus && *state_.roomStatus != "waiting" && room.status == "waiting" &&
      state_.roomVersion && room.roomVersion > *state_.roomVersion) {
    // This flag lets foldDuelProjection take a different match that is still at version 0, and
    // makes it refuse further projections of the held one. A pending command belonged to the
    // finished match, so it goes as well.
    state_.duelMatchTransitionAllowed = true;
    state_.duelProjectionSocketGeneration.reset();
    state_.duelAcknowledgedClock.reset();
    core_.clearPendingCommand();
  }

  state_.roomVersion = room.roomVersion;
  state_.roomStatus = room.status;
  state_.roomRulesetId = room.rulesetId;
  std::set<std::string> roster;
  for (const auto& player : room.players) roster.insert(player.id);
  state_.roomRoster = std::move(roster);
  state_.roomSelfDeckSubmitted = self->deckSubmitted;
  // These fields describe the update on view and are kept apart from latestRoomEventSeq, which
  // room events can push further. With a view at 5 and events up to 7, a deck confirmation for 5
  // still matches the view.
  state_.roomViewSocketGeneration = generation;
  state_.roomViewEventSeq = room.roomEventSeq;
  state_.roomViewStatus = room.status;
  state_.latestRoomEventSeq = std::max(state_.latestRoomEventSeq.value_or(room.roomEventSeq), room.roomEventSeq);

  // A confirmation holds for exactly one room state. One accepted at version 7 is withdrawn when
  // version 8 arrives, or when the presence of a deck no longer agrees.
  if (state_.ownerDeckConfirmation) {
    const auto& held = state_.ownerDeckConfirmation->confirmation;
    if (held.roomVersion != room.roomVersion || held.roomEventSeq != room.roomEventSeq ||
        held.deck.has_value() != self->deckSubmitted) {
      state_.ownerDeckConfirmation.reset();
      if (handlers_.onOwnerDeckConfirmation) handlers_.onOwnerDeckConfirmation(nullptr);
    }
  }
  core_.publishRoomId(room.roomId);
  core_.publishRoomView(&room);

  // A confirmation that came ahead of this update is tried now, after the owner has the room view.
  // It leaves the slot first and so gets one attempt: if it does not match this update either, it
  // is gone.
  if (state_.pendingOwnerDeckEcho) {
    const duel::OwnerDeckConfirmation echo = std::move(*state_.pendingOwnerDeckEcho);
    state_.pendingOwnerDeckEcho.reset();
    acceptOwnerDeckConfirmation(echo, generation);
  }
}

void SessionFolder::foldOwnerDeckConfirmation(const duel::OwnerDeckConfirmation& confirmation,
                                              std::uint64_t generation) {
  // True when the confirmation is newer than the room view from the same socket. With the view at
  // version 4, one for version 5 waits until foldRoom has stored version 5. The room gate comes
  // first because it guarantees the session read after it.
  const bool heldBack =
      belongsToActiveRoom(confirmation.roomId, generation) && confirmation.playerId == state_.session->playerId &&
      state_.roomViewSocketGeneration == generation && state_.roomRulesetId == confirmation.rulesetId &&
      state_.roomVersion && confirmation.roomVersion > *state_.roomVersion &&
      confirmation.roomEventSeq >= state_.roomViewEventSeq.value_or(0);
  if (heldBack) {
    // There is one slot, so a later confirmation replaces the one waiting.
    state_.pendingOwnerDeckEcho = confirmation;
    return;
  }
  acceptOwnerDeckConfirmation(confirmation, generation);
}

void SessionFolder::acceptOwnerDeckConfirmation(const duel::OwnerDeckConfirmation& confirmation,
                                                std::uint64_t generation) {
  // The confirmation must describe exactly the room on view: same version, event number and
  // ruleset, and a deck present just when the room says one was submitted. An unset fact compares
  // unequal, so nothing is accepted before a room update has arrived on this socket.
  const bool accepted =
      belongsToActiveRoom(confirmation.roomId, generation) && state_.roomViewSocketGeneration == generation &&
      confirmation.playerId == state_.session->playerId && state_.roomRulesetId == confirmation.rulesetId &&
      state_.roomStatus == state_.roomViewStatus && state_.roomVersion == confirmation.roomVersion &&
      state_.roomViewEventSeq == confirmation.roomEventSeq &&
      state_.roomSelfDeckSubmitted == confirmation.deck.has_value();
  if (!accepted) return;
  state_.ownerDeckConfirmation = AcceptedDeckConfirmation{confirmation, state_.serverUrl, generation};
  // The pointer leads into the session state and is valid only until the confirmation is replaced
  // or dropped.
  if (handlers_.onOwnerDeckConfirmation) handlers_.onOwnerDeckConfirmation(&*state_.ownerDeckConfirmation);
}

// --- room events and chat ----------------------------------------------------------------------

void SessionFolder::foldRoomEvents(const RoomEvents& events, std::uint64_t generation) {
  if (!belongsToActiveRoom(events.roomId, generation)) return;
  // A batch ending at the number already known is still merged; entries seen before are simply
  // replaced.
  if (state_.latestRoomEventSeq && events.nextRoomEventSeq < *state_.latestRoomEventSeq) return;
  state_.latestRoomEventSeq =
      std::max(state_.latestRoomEventSeq.value_or(events.afterRoomEventSeq), events.nextRoomEventSeq);
  core_.publishRoomEvents(events.events);
}

void SessionFolder::foldRoomChat(const RoomChat& chat, std::uint64_t generation) {
  if (!belongsToActiveRoom(chat.roomId, generation)) return;
  // Chat is held without gaps from sequence number 1, so the size of the list is also the last
  // number held, and message n sits at index n - 1.
  const auto held = static_cast<std::int64_t>(state_.chatMessages.size());
  // The batch starts after a gap: with 3 messages held and a batch following 5, messages 4 and 5
  // would be missing. Appending would break the index rule, so the missing part is requested.
  if (chat.afterChatSeq > held) {
    requests_.sendChatSync();
    return;
  }
  // Messages already held must be identical to their new copies. With 3 held and a batch of 2 to
  // 5, messages 2 and 3 are compared here, and 4 and 5 are appended below. The early exit relies
  // on ascending order.
  for (const auto& message : chat.messages) {
    if (message.seq > held) break;
    const ChatMessage& known = state_.chatMessages[static_cast<std::size_t>(message.seq - 1)];
    if (known.messageId != message.messageId || known.playerId != message.playerId ||
        known.playerName != message.playerName || known.text != message.text) {
      core_.setChatError(std::string(kChatMismatchText));
      return;
    }
  }
  if (chat.nextChatSeq <= held) return;
  // Appending waits for a second pass so that a mismatch found above leaves the list untouched.
  for (const auto& message : chat.messages) {
    if (message.seq > held) state_.chatMessages.push_back(message);
  }
  if (handlers_.onChatMessages) handlers_.onChatMessages(state_.chatMessages);
}

void SessionFolder::foldChatAccepted(const RoomChatAccepted& accepted, std::uint64_t generation) {
  if (!state_.pendingChat || !belongsToActiveRoom(accepted.roomId, generation)) return;
  const PendingChat& chat = *state_.pendingChat;
  // The answer must come on the socket the message was sent on, name both of its ids, and concern
  // the session still held.
  if (chat.socketGeneration != generation || chat.requestId != accepted.requestId ||
      chat.messageId != accepted.messageId || !core_.heldSessionOnCurrentAddress(chat.session)) {
    return;
  }
  // The reference chat points into the slot emptied here and must not be used after this call.
  core_.dropPendingChat();
  core_.setChatError(std::nullopt);
  // The accepted message lies beyond the list, for example number 4 with 3 held, so it still has
  // to be fetched.
  if (accepted.seq > static_cast<std::int64_t>(state_.chatMessages.size())) requests_.sendChatSync();
}

// --- request results ---------------------------------------------------------------------------

bool SessionFolder::roomRequestMatchesContext(const PendingRoomRequest& request) const {
  // The request is still current only on the socket it was sent on and under the same session,
  // including the token and the address.
  return request.socketGeneration == state_.socketGeneration && state_.status == SessionStatus::Connected &&
         state_.handshakeReady && connection_.socketOpen() && state_.session &&
         state_.session->roomId == request.roomId && state_.session->playerId == request.playerId &&
         state_.session->resumeToken == request.resumeToken && state_.session->serverUrl == state_.serverUrl;
}

void SessionFolder::foldRequestResult(const RequestResult& result, std::uint64_t generation) {
  // One result is tried against both the room request and the command, each with its own test.
  if (state_.pendingRoomRequest && state_.pendingRoomRequest->requestId == result.requestId &&
      state_.pendingRoomRequest->socketGeneration == generation &&
      roomRequestMatchesContext(*state_.pendingRoomRequest)) {
    // Copied because the next call empties the slot. That call gets false since the request
    // succeeded, and the receipt follows instead of a failure.
    const PendingRoomRequest request = *state_.pendingRoomRequest;
    core_.endPendingRoomRequest(false);
    if (handlers_.onRoomRequestResult) {
      handlers_.onRoomRequestResult(RoomRequestReceipt{request.requestId, request.requestType, request.roomId,
                                                       request.playerId, request.socketGeneration, request.ready,
                                                       result.roomVersion, result.roomEventSeq, result.duplicate});
    }
  }

  if (!state_.pendingCommand) return;
  const PendingCommand& command = *state_.pendingCommand;
  const auto sent = command.sentRequests.find(result.requestId);
  // The result must name a request id sent for this command on this socket, since each sending is
  // recorded with its generation. It must also carry both numbers, neither below those the command
  // was based on. A duel command further needs its match to be the one on view.
  const bool acknowledged =
      core_.heldSessionOnCurrentAddress(command.session) && state_.status == SessionStatus::Connected &&
      state_.handshakeReady && connection_.socketOpen() && connection_.currentSocket(generation) &&
      sent != command.sentRequests.end() && sent->second == generation && result.commandId == command.commandId &&
      result.appliedVersion && result.eventSeq && *result.appliedVersion >= command.expectedVersion &&
      *result.eventSeq >= command.eventSeq && state_.activeNamespace == command.commandNamespace &&
      (command.commandNamespace == CommandNamespace::Legacy ||
       (state_.duelProjection && state_.duelProjection->match.matchId == command.matchId &&
        requests_.duelContextIsCurrent()));
  if (!acknowledged) return;
  // The copy is needed because command refers to the slot emptied on the next line.
  const PendingCommand done = command;
  core_.clearPendingCommand();
  if (done.commandNamespace == CommandNamespace::Legacy) {
    // With no version to compare against, the next foundation projection is accepted whatever its
    // numbers.
    state_.latestProjectionVersion.reset();
    return;
  }
  const duel::DuelMatch& match = state_.duelProjection->match;
  const std::int64_t applied = *result.appliedVersion;
  const std::int64_t appliedSeq = *result.eventSeq;
  // The result can overtake the projection that shows its effect. A command based on 10/20 and
  // applied as 11/22, with 10/20 still on view, leaves the clock at 11/22. If the projection is
  // already there, no clock is needed.
  const bool notYetShown = match.stateVersion < applied || match.eventSeq < appliedSeq ||
                           match.stateVersion <= done.expectedVersion || match.eventSeq <= done.eventSeq;
  if (notYetShown) {
    // The third field is true when the result did not move beyond the numbers the command was
    // based on.
    state_.duelAcknowledgedClock =
        AcknowledgedClock{std::max(applied, done.expectedVersion), std::max(appliedSeq, done.eventSeq),
                          applied <= done.expectedVersion || appliedSeq <= done.eventSeq};
  }
}

}  // namespace lumenfall::room
