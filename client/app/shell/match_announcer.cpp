/*
 * Turns the current state of a match into one sentence and wraps it in a live region. Both
 * projection kinds follow the same order: the end of the match first, then a choice waiting for
 * the viewer, then whose turn it is. The first state that applies wins, so one sentence is spoken
 * at a time.
 */
#include "client/app/shell/match_announcer.h"

#include "client/duel/duel_vocabulary.h"
#include "client/room/room_match_model.h"

namespace lumenfall::app {

using namespace ui;

namespace {

std::string outcome(const std::optional<std::string>& winner, const std::string& viewerId,
                    const std::string& winnerName) {
  if (!winner) return "对局结束，没有胜者。";
  // An empty viewer id means a spectator, who must hear the winner's name and never "you won",
  // even if the winner's id were empty too.
  if (!viewerId.empty() && *winner == viewerId) return "对局结束，你获胜了。";
  return "对局结束，" + winnerName + " 获胜。";
}

// Falls back to the raw player id when the roster lacks the player or the display name is empty,
// so the sentence always has a subject unless the id itself is empty.
std::string rosterName(const duel::DuelMatch& match, const std::string& playerId) {
  for (const auto& entry : match.roster) {
    if (entry.playerId == playerId) return entry.displayName.empty() ? playerId : entry.displayName;
  }
  return playerId;
}

}  // namespace

std::string roomMatchAnnouncement(const room::FoundationProjection& projection, const std::string& viewerId) {
  if (projection.phase == "ended") {
    // The label is worked out even when there is no winner, since arguments are evaluated before
    // outcome tests for one.
    return outcome(projection.winnerPlayerId, viewerId, room::playerLabel(&projection, projection.winnerPlayerId));
  }
  const std::string turn = "第 " + std::to_string(projection.turnNumber) + " 回合，";
  // A prompt outranks the turn because it can reach the viewer during the opponent's turn, when
  // "not your turn" would mislead.
  if (projection.prompt && projection.prompt->playerId == viewerId) return turn + "有新的 Prompt 等待你选择。";
  if (projection.activePlayerId == viewerId) return turn + "轮到你行动。";
  return turn + "轮到 " + room::playerLabel(&projection, projection.activePlayerId) + " 行动。";
}

std::string duelAnnouncement(const duel::DuelProjection& projection) {
  const duel::DuelMatch& match = projection.match;
  const std::string viewer = projection.viewerPlayerId.value_or("");
  if (!match.playing) return "准备阶段：换牌。";
  const duel::PlayingMatch& playing = *match.playing;
  const duel::Frame& frame = playing.frame;
  if (frame.phase == duel::Phase::Ended) {
    // The projection names no winner: the match ends at the goal or at the turn limit, and either way the
    // higher score wins (the table header reads it the same way).
    const auto& players = playing.scoring.players;
    if (players[0].points == players[1].points) return "对局结束，平局。";
    // Equal scores have already returned, so one side is strictly ahead: points of 8 and 5 pick
    // index 0, 5 and 8 pick index 1.
    const std::optional<std::string> winner = players[players[0].points > players[1].points ? 0 : 1].playerId;
    return outcome(winner, viewer, winner ? rosterName(match, *winner) : std::string());
  }
  const std::string turn = "第 " + std::to_string(frame.turnNumber) + " 回合，";
  const duel::PendingChoice* choice = duel::pendingChoiceOf(projection);
  if (choice && choice->isDetailed() && !viewer.empty()) return turn + "有待你完成的选择。";
  if (frame.turnPlayerId == viewer) return turn + "轮到你行动。";
  return turn + "轮到 " + rosterName(match, frame.turnPlayerId) + " 行动。";
}

Node matchAnnouncer(std::string sentence) {
  return el("p", {role("status"), attr("aria-live", "polite"), cls("visually-hidden"), ariaLabel("对局播报")},
            {text(std::move(sentence))});
}

}  // namespace lumenfall::app
