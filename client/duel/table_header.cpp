// The header toolbar and the score track.
#include "client/core/utf8.h"
#include "client/core/value_checks.h"
#include "client/duel/table_labels.h"
#include "client/duel/table_parts.h"

namespace lumenfall::duel::table {

using namespace ui;

namespace {

// The first three code points of the trimmed name; "?" for a blank one.
std::string chipName(const std::string& name) {
  // Trimming comes before the cut, so leading blanks do not use up the three places. Counting code
  // points rather than bytes keeps a Chinese character, three bytes in UTF-8, from being split.
  const std::string_view trimmed = core::trimWhiteSpace(name);
  if (trimmed.empty()) return "?";
  return std::string(core::codePointPrefix(trimmed, 3));
}

// The visible name is shortened, so the tooltip and the accessible label carry the full name
// together with the points.
Node scoreChip(const std::string& name, std::int64_t points) {
  const std::string pointsText = std::to_string(points);
  return el("span",
            {cls("score-chip"), title(name + " " + pointsText + " 分"), ariaLabel(name + " 积分 " + pointsText)},
            {el("span", {cls("score-chip-name")}, {text(chipName(name))}),
             el("span", {cls("score-chip-points")}, {text(pointsText)})});
}

// The result of an ended match, read from the score: the duel projection names no winner, and the match
// ends either when a player reaches the goal or at the turn limit, where the higher score wins.
std::string resultText(const TableContext& context, const Scoring& scoring) {
  // Stays empty on equal points, which is reported as a draw. With 8 against 5 points the index
  // expression picks player 0, with 5 against 8 player 1.
  std::optional<std::string> winner;
  if (scoring.players[0].points != scoring.players[1].points) {
    winner = scoring.players[scoring.players[0].points > scoring.players[1].points ? 0 : 1].playerId;
  }
  if (!winner) return "对局结束：平局";
  const auto& viewer = context.projection.viewerPlayerId;
  // Only a seated viewer with a known id is addressed directly as winner or loser. Anyone else
  // gets the neutral sentence with the winner's name.
  if (context.seated && viewer) {
    return *winner == *viewer ? "对局结束：你获胜" : "对局结束：你落败，" + context.name(*winner) + " 获胜";
  }
  return "对局结束：" + context.name(*winner) + " 获胜";
}

}  // namespace

// The title names the bottom player first and the top player second. What follows depends on the
// stage: turn, phase and acting player during play, a single stage label during setup.
Node tableHeader(const TableContext& context) {
  const DuelMatch& match = context.projection.match;
  std::vector<Node> children{el("h2", {cls("duel-title")},
                                {text(context.name(match.roster[context.bottom].playerId) + " vs " +
                                      context.name(match.roster[context.top].playerId))})};
  if (match.playing) {
    const Frame& frame = match.playing->frame;
    children.push_back(
        el("span", {cls("duel-turn"), ariaLabel("回合")}, {text("第 " + std::to_string(frame.turnNumber) + " 回合")}));
    children.push_back(
        el("span", {cls("duel-phase"), ariaLabel("阶段")}, {text(std::string(phaseLabel(frame.phase)))}));
    children.push_back(el("span", {cls("duel-turn-player"), ariaLabel("行动玩家")},
                          {text("行动：" + context.name(frame.turnPlayerId))}));
    // The result is computed only in the ended phase; before that, the points are an interim score
    // and resultText would announce whoever leads.
    if (frame.phase == Phase::Ended) {
      children.push_back(el("strong", {cls("duel-result"), role("status"), ariaLabel("对局结果")},
                            {text(resultText(context, match.playing->scoring))}));
    }
  } else if (match.setup) {
    children.push_back(
        el("span", {cls("duel-phase")}, {text(match.setup->stage == SetupStage::Mulligan ? "调度阶段" : "准备阶段")}));
  }
  return el("div", {role("toolbar"), ariaLabel("对局工具栏"), cls("duel-header")}, std::move(children));
}

// Draws a ladder from the victory score down to 0 and places each player's chip on the step that
// equals their points. Before play there is no score to read, so only a label is shown.
Node scoreTrack(const TableContext& context) {
  const DuelMatch& match = context.projection.match;
  if (!match.playing) {
    return el("section", {cls("score-track"), ariaLabel("计分轨")}, {el("span", {}, {text("准备阶段")})});
  }
  const Scoring& scoring = match.playing->scoring;
  const std::int64_t victory = scoring.victoryScore;
  // Accepts a positive goal up to 2^53 - 1, the end of the range in which a double holds every
  // integer exactly. Any other value counts as no goal at all.
  const bool validVictory = victory > 0 && victory <= 9007199254740991LL;
  // Limits the ladder to 100 steps, 99 down to 0, however large the goal is. A goal of 8 gives
  // nine steps; an invalid goal leaves the single step 0.
  const std::int64_t highest = validVictory ? std::min<std::int64_t>(victory, 99) : 0;
  std::vector<Node> overflow;
  // Points above the goal have no step on the ladder, so these players are collected for a
  // separate row on top. With a goal of 8, a player on 9 goes there, while one on exactly 8 stays
  // on the goal step.
  for (const ScoringPlayer& player : scoring.players) {
    if (validVictory && player.points > victory)
      overflow.push_back(scoreChip(context.name(player.playerId), player.points));
  }
  std::vector<Node> ticks;
  // Counts downwards so that the highest step comes first in the list. The signed type lets the
  // loop end by passing below 0.
  for (std::int64_t tick = highest; tick >= 0; --tick) {
    std::vector<Node> chips;
    for (const ScoringPlayer& player : scoring.players) {
      // Players with equal points share a step, in the order of the scoring list.
      if (player.points == tick) chips.push_back(scoreChip(context.name(player.playerId), player.points));
    }
    // When the ladder is cut at 99 for a larger goal, no step equals the goal and none is marked.
    const bool goal = validVictory && tick == victory;
    std::vector<Node> tickChildren{el("span", {cls("tick-value")}, {text(std::to_string(tick))})};
    for (Node& chip : chips) tickChildren.push_back(std::move(chip));
    ticks.push_back(
        el("li",
           {key(std::to_string(tick)), cls(goal ? "score-tick goal" : "score-tick"), when(goal, ariaLabel("胜利分"))},
           std::move(tickChildren)));
  }
  std::vector<Node> children;
  if (!overflow.empty()) {
    children.push_back(el("div", {cls("score-overflow"), ariaLabel("超出目标分")}, std::move(overflow)));
  }
  children.push_back(el("ol", {cls("score-ticks")}, std::move(ticks)));
  return el("section", {cls("score-track"), ariaLabel("计分轨")}, std::move(children));
}

}  // namespace lumenfall::duel::table
