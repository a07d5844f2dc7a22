// The practice opponent's play in the demo rulesets, from the projection alone.
#include "server/opponent/demo_opponent.h"

#include "server/catalog/demo_catalog.h"

namespace lumenfall::server::opponent {
namespace {

// A card that isn't in the catalog, or has no energy cost, counts as 1: it can be played with one
// mana but not with none.
std::int64_t costOf(const std::string& cardId) {
  const DemoCard* card = DemoCatalog::instance().find(cardId);
  return card && card->energy ? *card->energy : 1;
}

// The foundation form lists its actions; the best play is the first one that scores the most.
std::optional<Json> fromActionOptions(const Json& options, const std::string& playerId) {
  std::optional<Json> play;
  std::optional<Json> pass;
  for (const auto& action : options.value("actions", Json::array())) {
    if (!action.value("enabled", false) || !action.contains("command")) continue;
    Json command = action["command"];
    const std::string type = command.value("type", "");
    // Resolving a prompt returns at once, even if a play was found earlier in the list. That is
    // why the loop keeps going after it has chosen a play.
    if (type == "respond-to-prompt" && command.value("optionId", "") == "resolve") return command;
    if (type == "pass") pass = command;
    if (type != "play-card" || play) continue;
    const Json& policy = action.value("targetPolicy", Json::object());
    if (policy.value("minTargets", 0) > 0) {
      const Json targets = policy.value("options", Json::array());
      // A card that needs a target but has none is skipped, so a later card or the pass can still
      // be chosen.
      if (targets.empty()) continue;
      Json chosen = targets.front();
      for (const auto& target : targets) {
        // The first option stands unless another player is among the targets.
        if (target.value("kind", "") == "player" && target.value("playerId", "") != playerId) chosen = target;
      }
      command["targets"] = Json::array({chosen});
    }
    play = command;
  }
  return play ? play : pass;
}

}  // namespace

std::optional<Json> chooseDemoCommand(const Json& projection, const std::string& playerId) {
  if (!projection.is_object() || !projection.value("winnerPlayerId", Json()).is_null()) return std::nullopt;
  const Json prompt = projection.value("prompt", Json());
  // The opponent's own prompt has to be handled before the waiting check below, which returns
  // nothing whenever waitingForPlayerId is set, whoever it names.
  if (prompt.is_object() && prompt.value("ownerPlayerId", "") == playerId) {
    return Json{{"type", "respond-to-prompt"},
                {"promptId", prompt["id"]},
                {"optionId", "resolve"},
                {"stateVersion", prompt["stateVersion"]}};
  }
  if (!projection.value("waitingForPlayerId", Json()).is_null()) return std::nullopt;
  if (projection.value("activePlayerId", "") != playerId) return std::nullopt;
  if (projection.contains("actionOptions")) return fromActionOptions(projection["actionOptions"], playerId);
  // The synthetic form: the dearest card the mana pays for does the most damage.
  for (const auto& player : projection.value("players", Json::array())) {
    if (player.value("id", "") != playerId) continue;
    const std::int64_t mana = player.value("mana", std::int64_t{0});
    std::optional<Json> best;
    std::int64_t bestCost = -1;
    for (const auto& card : player.value("hand", Json::array())) {
      const std::int64_t cost = costOf(card.value("cardId", ""));
      // The first card of the highest affordable cost wins: with 3 mana and costs 2, 3, 3 and 5 it
      // is the second card. Starting bestCost at -1 lets a card that costs 0 qualify.
      if (cost <= mana && cost > bestCost) {
        bestCost = cost;
        best = Json{{"type", "play-card"}, {"instanceId", card["instanceId"]}};
      }
    }
    if (best) return best;
  }
  return Json{{"type", "pass"}};
}

}  // namespace lumenfall::server::opponent
