// Folding of match traffic into the room session: foundation projections and events, and duel
// projections with the life of a match in the room and the refusal of schema downgrades.
#include <algorithm>

#include "client/core/json_access.h"
#include "client/room/room_session_client.h"
#include "client/room/session_error_texts.h"

namespace lumenfall::room {

void SessionFolder::foldProjection(const ProjectionMessage& message, std::uint64_t generation) {
  if (!belongsToActiveRoom(message.roomId, generation)) return;
  const FoundationProjection& projection = message.projection;
  const std::string& playerId = state_.session->playerId;
  // The session's player must be in the projection, and any action options must be meant for that
  // player.
  if (!projection.player(playerId)) return;
  if (projection.actionOptions && projection.actionOptions->viewerPlayerId != playerId) return;
  // Once the room is known to be a duel, a foundation projection must not switch the session back
  // to the legacy commands.
  if (state_.activeNamespace == CommandNamespace::Duel || state_.roomRulesetId == kDuelRuleset) return;
  // Equal numbers pass and lower ones do not: after version 8 with event 30, another 8/30 is
  // folded, while 7/30 and 8/29 are dropped.
  if (state_.latestProjectionVersion && (projection.version < *state_.latestProjectionVersion ||
                                         projection.eventSeq < state_.latestEventSeq.value_or(0))) {
    return;
  }
  state_.activeNamespace = CommandNamespace::Legacy;
  // Remembered so that a duel projection is refused as long as the room's ruleset is unknown.
  state_.legacyProjectionSeen = true;
  state_.latestProjectionVersion = projection.version;
  state_.latestEventSeq = std::max(state_.latestEventSeq.value_or(0), projection.eventSeq);
  core_.publishProjection(&projection);
  core_.publishRoomId(message.roomId);
  // Called last, when the new version is already in the state.
  requests_.retryPendingCommand(false);
}

void SessionFolder::foldEvents(const EventsMessage& message, std::uint64_t generation) {
  if (!belongsToActiveRoom(message.roomId, generation)) return;
  if (state_.activeNamespace == CommandNamespace::Duel) return;
  if (state_.latestEventSeq && message.nextEventSeq < *state_.latestEventSeq) return;
  // For the first batch there is no earlier number, so the batch's own starting point stands in
  // for it.
  state_.latestEventSeq = std::max(state_.latestEventSeq.value_or(message.afterEventSeq), message.nextEventSeq);
  // An empty list tells the owner to forget every event; an answer with nothing new (the usual reply to
  // "同步房间事件") must not wipe the match log the player is reading.
  if (!message.events.empty()) core_.publishMatchEvents(message.events);
}

void SessionFolder::foldDuelProjection(const DuelProjectionMessage& message, std::uint64_t generation) {
  if (!belongsToActiveRoom(message.roomId, generation)) return;
  const duel::DuelProjection& projection = message.projection;
  const duel::DuelMatch& match = projection.match;
  const std::string& playerId = state_.session->playerId;
  const auto inMatchRoster = [&](const std::string& id) {
    return std::any_of(match.roster.begin(), match.roster.end(),
                       [&](const duel::RosterEntry& entry) { return entry.playerId == id; });
  };
  if (state_.roomRulesetId && *state_.roomRulesetId != kDuelRuleset) return;
  // Equal size and every match player present in the room make the rosters agree. An unknown
  // roster does not block the projection.
  if (state_.roomRoster && (state_.roomRoster->size() != match.roster.size() ||
                            std::any_of(match.roster.begin(), match.roster.end(), [&](const duel::RosterEntry& entry) {
                              return state_.roomRoster->count(entry.playerId) == 0;
                            }))) {
    return;
  }
  // The ruleset is not known yet, but foundation projections have been taken, so the room counts
  // as a foundation room.
  if (!state_.roomRulesetId && state_.legacyProjectionSeen) return;
  if (state_.duelProjectionContext && !requests_.duelContextIsCurrent()) return;
  if (projection.viewerPlayerId != playerId || !inMatchRoster(playerId)) return;

  const bool transitionAllowed = state_.duelMatchTransitionAllowed;
  bool matchChanged = false;
  if (state_.duelProjection) {
    const duel::DuelProjection& held = *state_.duelProjection;
    if (held.match.matchId != match.matchId) {
      // Another match may replace the held one only after the room went back to waiting, and only
      // at its very start. A retired match cannot return: after m1 gives way to m2, a late frame
      // of m1 is refused.
      if (!transitionAllowed || match.stateVersion != 0 || match.eventSeq != 0 ||
          match.stage != duel::MatchStage::Setup || state_.retiredDuelMatchIds.count(match.matchId) > 0) {
        return;
      }
      matchChanged = true;
      // The pending command was meant for the match being replaced.
      core_.clearPendingCommand();
    } else {
      // Once a new match may follow, nothing more of the held one is taken. Otherwise neither
      // number may fall, though both may stay equal.
      if (transitionAllowed || match.stateVersion < held.match.stateVersion || match.eventSeq < held.match.eventSeq) {
        return;
      }
      // V3Actions1 cannot be entered or left within a match, whichever way the change goes. Other
      // schema changes pass as long as schemaVersion does not fall.
      const bool windowSchemaInvolved = held.projectionSchema == duel::ProjectionSchema::V3Actions1 ||
                                        projection.projectionSchema == duel::ProjectionSchema::V3Actions1;
      if ((projection.projectionSchema != held.projectionSchema && windowSchemaInvolved) ||
          match.schemaVersion < held.match.schemaVersion) {
        refuseDowngrade();
        return;
      }
      // The same version and event number must mean the same stage; a copy that disagrees is
      // ignored.
      if (match.stateVersion == held.match.stateVersion && match.eventSeq == held.match.eventSeq &&
          match.stage != held.match.stage) {
        return;
      }
      // A match being played does not go back to setup, even with higher numbers.
      if (held.match.stage == duel::MatchStage::Playing && match.stage == duel::MatchStage::Setup) return;
    }
  }

  // Must run before the held projection is overwritten below, because the id of the old match is
  // read from it.
  if (matchChanged) state_.retiredDuelMatchIds.insert(state_.duelProjection->match.matchId);
  if (state_.pendingCommand && state_.pendingCommand->commandNamespace == CommandNamespace::Legacy) {
    core_.clearPendingCommand();
  }
  // The clock stands for numbers the server has acknowledged but the view has not shown. It goes
  // once a projection is no longer held back by it, or when a new match may start. A projection
  // that is held back is still stored and shown.
  if (transitionAllowed || !isHeldBackByClock(state_.duelAcknowledgedClock, match.stateVersion, match.eventSeq)) {
    state_.duelAcknowledgedClock.reset();
  }
  // On the change to duel, the owner is told to forget the foundation projection and its event
  // log. The event number goes too, since it was counted for that log.
  if (state_.activeNamespace != CommandNamespace::Duel) {
    core_.publishProjection(nullptr);
    core_.publishMatchEvents({});
    state_.latestEventSeq.reset();
  }
  state_.activeNamespace = CommandNamespace::Duel;
  state_.latestProjectionVersion.reset();
  state_.duelProjection = projection;
  state_.duelProjectionReceived = message.received;
  state_.duelProjectionContext = *state_.session;
  state_.duelProjectionSocketGeneration = generation;
  // An accepted projection reopens the latch, so a later downgrade is reported again.
  state_.duelSchemaDowngradeLatched = false;
  state_.duelMatchTransitionAllowed = false;
  if (handlers_.onDuelProjection) handlers_.onDuelProjection(&*state_.duelProjection);
  core_.publishRoomId(message.roomId);
  requests_.retryPendingCommand(false);
}

// Every refusal unties the held projection from its socket and drops the pending command, while
// the projection itself stays on view.
void SessionFolder::refuseDowngrade() {
  state_.duelProjectionSocketGeneration.reset();
  core_.clearPendingCommand();
  // The latch keeps the report and the resynchronisation to one per accepted projection or socket.
  if (state_.duelSchemaDowngradeLatched) return;
  state_.duelSchemaDowngradeLatched = true;
  core_.report(kDowngradeText);
  requests_.syncEvents();
}

void SessionFolder::foldError(const ErrorMessage& error, std::uint64_t generation) {
  // These codes concern the whole session. They skip the chat branch, whose early return would
  // keep them from reaching the connection steps at the end.
  const bool sessionEnding =
      error.code == "session-replaced" || error.code == "invalid-token" || error.code == "room-not-found";

  // A refused chat message is explained in the chat only; the general report below is not made.
  if (state_.pendingChat && error.requestId == state_.pendingChat->requestId &&
      generation == state_.pendingChat->socketGeneration && !sessionEnding) {
    core_.dropPendingChat();
    core_.setChatError(std::string(error.code == "capacity-exceeded" ? kChatFullText : kChatRefusedText));
    return;
  }

  if (state_.pendingRoomRequest && error.requestId == state_.pendingRoomRequest->requestId &&
      roomRequestMatchesContext(*state_.pendingRoomRequest)) {
    core_.endPendingRoomRequest(true);
  }

  // A copy, because the slot is emptied at once while the report text and the stale-version step
  // still need the command.
  std::optional<PendingCommand> concerned;
  if (state_.pendingCommand && core_.heldSessionOnCurrentAddress(state_.pendingCommand->session)) {
    const auto& sent = state_.pendingCommand->sentRequests;
    const auto found = error.requestId ? sent.find(*error.requestId) : sent.end();
    // The error concerns the command if it names a request sent for it on this socket, or if the
    // session itself is ending.
    if ((found != sent.end() && found->second == generation) || sessionEnding) {
      concerned = *state_.pendingCommand;
      core_.clearPendingCommand();
    }
  }

  // The refusal of a card play may just mean that payment is outstanding. It is recognised by the
  // exact server message, so that constant has to match the server's wording.
  const bool paymentWait = concerned && concerned->commandNamespace == CommandNamespace::Duel &&
                           core::textEquals(core::member(concerned->duelCommand, "type"), "play-card") &&
                           error.message == kPaymentWaitServerMessage;
  core_.report(errorReportText(error.code, paymentWait));

  if (error.code == "invalid-token" || error.code == "room-not-found") {
    connection_.reconnectWithoutSession();
  } else if (error.code == "session-replaced") {
    connection_.stopAfterSessionReplaced();
  } else if (error.code == "stale-version" && concerned) {
    // The command was based on outdated numbers, so the clock is set to the higher of its own and
    // those on view: a command based on 10 with version 12 held gives 12.
    if (concerned->commandNamespace == CommandNamespace::Duel) {
      const std::int64_t heldVersion = state_.duelProjection ? state_.duelProjection->match.stateVersion : 0;
      const std::int64_t heldSeq = state_.duelProjection ? state_.duelProjection->match.eventSeq : 0;
      state_.duelAcknowledgedClock = AcknowledgedClock{std::max(concerned->expectedVersion, heldVersion),
                                                       std::max(concerned->eventSeq, heldSeq), true};
    } else {
      // Lets the next foundation projection in without a version check, as after an acknowledged
      // legacy command.
      state_.latestProjectionVersion.reset();
    }
  }
}

}  // namespace lumenfall::room
