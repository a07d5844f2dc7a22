// The cross-record rules of a foundation or synthetic-demo projection, checked on the typed record
// once every field has passed its own rule.
#include <unordered_set>

#include "client/room/foundation_records.h"
#include "client/room/room_records.h"

namespace lumenfall::room {

namespace detail {
// Yields the typed record, or nothing when a field fails; readFoundationProjection calls it before
// the checks below.
std::optional<FoundationProjection> readProjectionFields(const core::Json& value);
}

namespace {

bool isPlayerOf(const FoundationProjection& projection, const std::string& id) {
  return projection.player(id);
}

// An absent key gives an empty result, which callers can tell from a count of 0.
std::optional<std::int64_t> countIn(const CountMap& counts, std::string_view key) {
  for (const auto& [name, count] : counts) {
    if (name == key) return count;
  }
  return std::nullopt;
}

// Rules shared by both forms of the projection: who the named players are, and whose cards may be
// seen.
bool playersAndHandsHold(const FoundationProjection& p) {
  // Players are looked up by id from here on, so two equal ids would make the second player
  // unreachable.
  if (p.players[0].id == p.players[1].id) return false;
  if (!isPlayerOf(p, p.activePlayerId)) return false;
  if (p.winnerPlayerId && !isPlayerOf(p, *p.winnerPlayerId)) return false;
  if (p.waitingForPlayerId && !isPlayerOf(p, *p.waitingForPlayerId)) return false;
  if (p.prompt && p.prompt->ownerPlayerId != p.waitingForPlayerId) return false;

  // Each viewer sees only its own hand.
  int playersShowingHands = 0;
  std::unordered_set<std::string> instances;
  for (const auto& player : p.players) {
    // A hidden hand may still carry a count: handCount 5 with no cards passes. Once a card is
    // shown, the count must match exactly, and at most one player may show any.
    if (player.hand.empty()) continue;
    ++playersShowingHands;
    if (player.handCount != static_cast<std::int64_t>(player.hand.size())) return false;
    for (const auto& card : player.hand) {
      if (!instances.insert(card.instanceId).second) return false;
    }
  }
  return playersShowingHands <= 1;
}

// An event may belong to an earlier turn but not to one after the current turn. The sequence
// numbers are collected in listed order and judged together, with 0 and the projection's eventSeq
// as bounds.
bool eventsHold(const FoundationProjection& p) {
  std::vector<std::int64_t> seqs;
  for (const auto& event : p.events) {
    if (event.turnNumber > p.turnNumber || !isPlayerOf(p, event.activePlayerId)) return false;
    seqs.push_back(event.seq);
  }
  return withinSequenceWindow(seqs, 0, p.eventSeq);
}

// The demo form needs life and mana for both players and refuses the fields that belong to the
// foundation form, so a mixture of the two is rejected.
bool syntheticDemoFormHolds(const FoundationProjection& p) {
  if (p.rulesetId || p.priorityPlayerId || p.objects || p.actionOptions) return false;
  for (const auto& player : p.players) {
    if (!player.life || !player.mana || player.score || player.energy || player.power || player.zoneCounts ||
        player.playableInstanceIds) {
      return false;
    }
  }
  return true;
}

// The result points into the player's hand and is valid only while that hand is unchanged.
const HandCard* handCardOf(const FoundationPlayer& player, std::string_view instanceId) {
  for (const auto& card : player.hand) {
    if (card.instanceId == instanceId) return &card;
  }
  return nullptr;
}

// The reverse of the demo form: life and mana must be absent. Passing it also guarantees that
// objects and playableInstanceIds are present, which the action checks rely on when they
// dereference them.
bool foundationFormHolds(const FoundationProjection& p) {
  if (!p.rulesetId || !p.priorityPlayerId || !isPlayerOf(p, *p.priorityPlayerId) || !p.objects) return false;
  std::size_t handCards = 0;
  for (const auto& player : p.players) {
    handCards += player.hand.size();
    if (!player.score || !player.energy || !player.power || !player.zoneCounts || !player.playableInstanceIds ||
        player.life || player.mana) {
      return false;
    }
    // A missing "hand" entry fails too, even for a handCount of 0, because an empty optional never
    // equals a number.
    if (countIn(*player.zoneCounts, "hand") != player.handCount) return false;
  }
  std::size_t handObjects = 0;
  std::unordered_set<std::string> objectIds;
  for (const auto& object : *p.objects) {
    if (!objectIds.insert(object.objectId).second) return false;
    const FoundationPlayer* owner = p.player(object.ownerPlayerId);
    if (!owner || !isPlayerOf(p, object.controllerId)) return false;
    if (object.zone == "hand") {
      ++handObjects;
      // An object in the hand zone must be a card its owner shows, with the same card id.
      const HandCard* card = handCardOf(*owner, object.objectId);
      if (!card || card->cardId != object.cardId) return false;
    } else {
      for (const auto& player : p.players) {
        // A card shown in a hand cannot also lie in another zone under the same id.
        if (handCardOf(player, object.objectId)) return false;
      }
    }
  }
  // Object ids are unique and each hand object has matched a shown card, so equal totals make the
  // pairing complete. Three shown cards with two hand objects fail here.
  return handObjects == handCards;
}

// Cards in a hand, deck or rune deck cannot be targets. The objects are dereferenced unchecked, so
// foundationFormHolds must have passed.
bool targetNamesSomething(const FoundationProjection& p, const Target& target) {
  if (target.kind == Target::Kind::Player) return isPlayerOf(p, target.id);
  for (const auto& object : *p.objects) {
    if (object.objectId == target.id)
      return object.zone != "hand" && object.zone != "deck" && object.zone != "rune-deck";
  }
  return false;
}

bool actionFitsProjection(const FoundationProjection& p, const ActionOption& action, const std::string& viewer) {
  const TargetPolicy& policy = action.targetPolicy;
  // The maximum cannot exceed the number of options: a range of 1 to 2 with a single option fails
  // because 2 is more than 1.
  if (policy.minTargets > policy.maxTargets || policy.maxTargets > 32 ||
      policy.maxTargets > static_cast<std::int64_t>(policy.options.size())) {
    return false;
  }
  if (policy.maxTargets == 0 && !policy.options.empty()) return false;
  for (const auto& target : policy.options) {
    if (!targetNamesSomething(p, target)) return false;
  }
  const FoundationCommand& command = action.command;
  if (command.type != FoundationCommand::Type::PlayCard && policy.maxTargets != 0) return false;

  // An open prompt or a wait for either player blocks passing and playing, even for the active
  // player with priority.
  const bool viewerMayAct =
      !p.prompt && !p.waitingForPlayerId && p.activePlayerId == viewer && p.priorityPlayerId == viewer;
  switch (command.type) {
    case FoundationCommand::Type::Concede:
      // Conceding does not depend on turn, priority or prompt.
      return true;
    case FoundationCommand::Type::Pass:
      return viewerMayAct;
    case FoundationCommand::Type::PlayCard: {
      // The offered command must not name targets itself; the choices belong in the target policy.
      if (!viewerMayAct || command.targets) return false;
      // Never null here: viewerMayAct means the viewer is the active player, whom
      // playersAndHandsHold has already found among the players.
      const FoundationPlayer* self = p.player(viewer);
      if (!handCardOf(*self, command.instanceId)) return false;
      for (const auto& playable : *self->playableInstanceIds) {
        if (playable == command.instanceId) return true;
      }
      return false;
    }
    case FoundationCommand::Type::RespondToPrompt: {
      if (!p.prompt || p.prompt->ownerPlayerId != viewer || command.promptId != p.prompt->id ||
          command.stateVersion != p.prompt->stateVersion) {
        return false;
      }
      bool known = false;
      for (const auto& option : p.prompt->options) known = known || option.id == command.optionId;
      if (!known) return false;
      // A prompt that needs a judge may list its answers, but only as disabled actions.
      return p.prompt->reason != "judge-required" || !action.enabled;
    }
  }
  return false;
}

// Ties the options to this version of the projection and to one viewer. It dereferences
// actionOptions, so the caller tests for them first.
bool actionOptionsHold(const FoundationProjection& p) {
  const ActionOptions& options = *p.actionOptions;
  if (options.stateVersion != p.version) return false;
  if (options.viewerPlayerId && !isPlayerOf(p, *options.viewerPlayerId)) return false;
  const std::string viewer = options.viewerPlayerId.value_or("");
  if (p.prompt && p.prompt->ownerPlayerId != viewer) return false;
  for (const auto& player : p.players) {
    if (player.id != viewer && (!player.hand.empty() || !player.playableInstanceIds->empty())) return false;
  }
  // An ended match, or options without a viewer, must list no action at all, not even conceding.
  if ((p.phase == "ended" || !options.viewerPlayerId) && !options.actions.empty()) return false;
  for (const auto& action : options.actions) {
    if (!actionFitsProjection(p, action, viewer)) return false;
  }
  return true;
}

}  // namespace

// The order matters: fields first, then the shared rules, then those of the form, and the action
// options last, since each stage relies on what the earlier ones proved. Any failure rejects the
// whole projection.
std::optional<FoundationProjection> readFoundationProjection(const core::Json& value) {
  auto projection = detail::readProjectionFields(value);
  if (!projection || !playersAndHandsHold(*projection) || !eventsHold(*projection)) return std::nullopt;
  if (!projection->isFoundationForm()) {
    if (!syntheticDemoFormHolds(*projection)) return std::nullopt;
    return projection;
  }
  if (!foundationFormHolds(*projection)) return std::nullopt;
  if (projection->actionOptions && !actionOptionsHold(*projection)) return std::nullopt;
  return projection;
}

}  // namespace lumenfall::room
