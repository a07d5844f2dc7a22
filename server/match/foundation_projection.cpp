// The foundation form of the match projection: score, energy and board objects, with the action
// options that tell the viewer what it may do.
#include <algorithm>
#include <map>

#include "server/match/demo_match.h"

namespace lumenfall::server {

// Defined in the synthetic-demo projection and declared by hand here, so both signatures must
// change together or linking fails. It has to stay outside the unnamed namespace for the same
// reason.
Json demoPromptJson(const DemoMatch::Prompt& prompt, const std::string& ownerId);

namespace {

Json noTargets() {
  return {{"minTargets", 0}, {"maxTargets", 0}, {"options", Json::array()}};
}

// Builds one entry of the action list. It is always enabled because callers add only what the
// viewer may do now; an unavailable action is left out instead of being listed as disabled.
Json action(std::string id, Json command, Json targetPolicy = noTargets()) {
  return {{"id", std::move(id)},
          {"command", std::move(command)},
          {"targetPolicy", std::move(targetPolicy)},
          {"enabled", true}};
}

// Exactly one of the options, or no target at all when there are none.
Json targetPolicy(const std::vector<DemoMatch::TargetOption>& options) {
  if (options.empty()) return noTargets();
  Json list = Json::array();
  for (const auto& option : options) {
    if (option.kind == DemoMatch::TargetOption::Kind::object) {
      // These are exactly the keys readChosenTarget accepts, so a client can send a chosen option
      // back unchanged as the single element of targets.
      list.push_back({{"kind", "object"}, {"objectId", option.id}});
    } else {
      list.push_back({{"kind", "player"}, {"playerId", option.id}});
    }
  }
  return {{"minTargets", 1}, {"maxTargets", 1}, {"options", std::move(list)}};
}

}  // namespace

// Builds the table as one seat sees it. The viewer is 0 or 1 for a player and 2 for anyone else,
// who gets the public parts only.
Json DemoMatch::foundationProjection(std::size_t viewer) const {
  Json players = Json::array();
  Json objects = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    const Player& player = players_[i];
    Json hand = Json::array();
    Json playable = Json::array();
    if (i == viewer) {
      for (const auto& card : player.hand) {
        hand.push_back({{"instanceId", card.instanceId}, {"cardId", card.cardId}});
        // The viewer's hand appears a second time among the objects under the same ids; for the
        // other seat only handCount and the zone counts reveal its size.
        objects.push_back({{"objectId", card.instanceId},
                           {"cardId", card.cardId},
                           {"zone", "hand"},
                           {"controllerId", player.id},
                           {"ownerPlayerId", player.id},
                           {"faceUp", true}});
      }
      for (const auto& id : playableInstanceIds(i)) playable.push_back(id);
    }
    // Hand, deck and rune-deck are always present, even at 0. Other zones appear once an object
    // lies in them.
    std::map<std::string, std::int64_t> zoneCounts = {{"hand", static_cast<std::int64_t>(player.hand.size())},
                                                      {"deck", static_cast<std::int64_t>(player.library.size())},
                                                      {"rune-deck", player.runeDeck}};
    for (const auto& object : player.objects) {
      // A zone not yet in the map starts at 0, so two units on the board give board = 2.
      ++zoneCounts[object.zone];
      objects.push_back({{"objectId", object.objectId},
                         {"cardId", object.cardId},
                         {"zone", object.zone},
                         {"controllerId", player.id},
                         {"ownerPlayerId", player.id},
                         {"faceUp", true}});
    }
    Json counts = Json::object();
    for (const auto& [zone, count] : zoneCounts) counts[zone] = count;
    players.push_back({{"id", player.id},
                       {"name", player.name},
                       {"handCount", player.hand.size()},
                       {"hand", std::move(hand)},
                       {"score", player.score},
                       {"energy", player.resource},
                       {"power", Json::object()},
                       {"zoneCounts", std::move(counts)},
                       {"playableInstanceIds", std::move(playable)}});
  }
  const std::optional<std::string> winner = winnerId();
  const bool promptIsViewers = prompt_ && prompt_->owner == viewer;
  Json out = Json::object();
  out["version"] = version_;
  out["eventSeq"] = eventSeq();
  out["phase"] = winner ? "ended" : "main";
  out["turnNumber"] = turnNumber_;
  out["activePlayerId"] = players_[active_].id;
  out["winnerPlayerId"] = winner ? Json(*winner) : Json(nullptr);
  // Another player's open prompt is not shown; the viewer only learns whom the table waits for.
  out["prompt"] = promptIsViewers ? demoPromptJson(*prompt_, players_[prompt_->owner].id) : Json(nullptr);
  out["waitingForPlayerId"] = prompt_ ? Json(players_[prompt_->owner].id) : Json(nullptr);
  out["players"] = std::move(players);
  out["events"] = projectionEvents();
  out["projectionSchema"] = "lumenfall.projection.v1";
  out["rulesetId"] = "lumenfall-foundation";
  // Follows the same choice that apply enforces: an open prompt must be answered before the active
  // player can do anything else but concede.
  out["priority"] = {{"playerId", players_[prompt_ ? prompt_->owner : active_].id}};
  out["objects"] = std::move(objects);
  // The guard is needed because foundationActionOptions indexes players_ with the viewer; without
  // a seat the key is absent.
  if (viewer < 2) out["actionOptions"] = foundationActionOptions(viewer);
  return out;
}

// Lists the commands that the viewer could send now. It must stay in step with the checks in apply
// and its handlers, or clients would be offered moves that are refused.
Json DemoMatch::foundationActionOptions(std::size_t viewer) const {
  Json actions = Json::array();
  if (!winner_) {
    const bool acting = !prompt_ && viewer == active_;
    if (acting) {
      actions.push_back(action("pass", {{"type", "pass"}}));
      for (const auto& id : playableInstanceIds(viewer)) {
        // The search cannot miss, since the ids were just taken from this same hand; that is why
        // card is used without an end check.
        const auto card = std::find_if(players_[viewer].hand.begin(), players_[viewer].hand.end(),
                                       [&](const HandCard& c) { return c.instanceId == id; });
        actions.push_back(action("play:" + id, {{"type", "play-card"}, {"instanceId", id}},
                                 targetPolicy(targetOptions(viewer, card->cardId))));
      }
    }
    if (prompt_ && prompt_->owner == viewer) {
      for (const char* option : {"resolve", "skip"}) {
        // An action id looks like prompt:prompt-12:skip. The command carries the prompt's own
        // version, which respond compares, and not the match version reported below.
        actions.push_back(action("prompt:" + prompt_->id + ":" + option, {{"type", "respond-to-prompt"},
                                                                          {"promptId", prompt_->id},
                                                                          {"optionId", option},
                                                                          {"stateVersion", prompt_->stateVersion}}));
      }
    }
    // Offered on the opponent's turn and during prompts as well, because apply accepts it at any
    // time before the end.
    actions.push_back(action("concede", {{"type", "concede"}}));
  }
  // After the match has ended the object is still sent, with an empty action list.
  return {{"contract", "lumenfall.action-options.v1"},
          {"stateVersion", version_},
          {"viewerPlayerId", players_[viewer].id},
          {"actions", std::move(actions)}};
}

}  // namespace lumenfall::server
