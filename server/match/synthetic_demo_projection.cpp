// The synthetic-demo form of the match projection: life and mana, the viewer's own hand only.
#include "server/match/demo_match.h"

namespace lumenfall::server {
namespace {

// The owner is given under two keys with the same value. The two option ids must match the words
// respond accepts, or an answer taken from this JSON would be refused.
Json promptJson(const DemoMatch::Prompt& prompt, const std::string& ownerId) {
  return {
      {"id", prompt.id},
      {"ownerPlayerId", ownerId},
      {"playerId", ownerId},
      {"stateVersion", prompt.stateVersion},
      {"status", "pending"},
      {"taskId", prompt.taskId},
      {"reason", "征服触发"},
      {"optional", true},
      {"options", Json::array({{{"id", "resolve"}, {"label", "结算触发"}}, {{"id", "skip"}, {"label", "跳过触发"}}})}};
}

}  // namespace

// Gives promptJson external linkage so that the foundation projection can use the same prompt
// layout.
Json demoPromptJson(const DemoMatch::Prompt& prompt, const std::string& ownerId) {
  return promptJson(prompt, ownerId);
}

Json DemoMatch::syntheticProjection(std::size_t viewer) const {
  Json players = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    const Player& player = players_[i];
    Json hand = Json::array();
    // Only the viewer's cards are listed; the other hand stays an empty array beside its true
    // handCount. Seat 2 matches neither player, so both hands are empty for it.
    if (i == viewer) {
      for (const auto& card : player.hand) hand.push_back({{"instanceId", card.instanceId}, {"cardId", card.cardId}});
    }
    players.push_back({{"id", player.id},
                       {"name", player.name},
                       {"handCount", player.hand.size()},
                       {"hand", std::move(hand)},
                       {"life", player.life},
                       {"mana", player.resource}});
  }
  const std::optional<std::string> winner = winnerId();
  Json out = Json::object();
  out["version"] = version_;
  out["eventSeq"] = eventSeq();
  out["phase"] = winner ? "ended" : "main";
  out["turnNumber"] = turnNumber_;
  out["activePlayerId"] = players_[active_].id;
  out["winnerPlayerId"] = winner ? Json(*winner) : Json(nullptr);
  // Unlike in the foundation form, an open prompt is shown to each viewer, with its owner named
  // inside.
  out["prompt"] = prompt_ ? promptJson(*prompt_, players_[prompt_->owner].id) : Json(nullptr);
  out["waitingForPlayerId"] = prompt_ ? Json(players_[prompt_->owner].id) : Json(nullptr);
  out["players"] = std::move(players);
  out["events"] = projectionEvents();
  return out;
}

}  // namespace lumenfall::server
