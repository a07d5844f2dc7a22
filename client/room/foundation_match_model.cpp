/*
 * Turns a projection into what one player may see and do, and a selection into a command.
 * playableView makes a filtered copy for the viewer; the functions that list actions, offer
 * targets and build commands read that view and share one gate, optionsUnusableReason. A selection
 * changes through toggleTarget and keepSelectionValid, and buildCommand checks it afresh. Nothing
 * is kept between calls, and a returned action pointer points into the view, so it must not
 * outlive it.
 */
#include "client/room/foundation_match_model.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumenfall::room {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kBlockedReasonTexts{{
    {"judge-required", "该能力需要裁决，暂不支持自动结算"},
    {"unsupported-card-type", "该牌类型尚未支持"},
    {"no-legal-target", "当前没有可选目标"},
}};

// An absent reason gives the general text for unavailable options, and a code missing from the
// table is shown as it came.
std::string blockedReasonText(const std::optional<std::string>& reason) {
  if (!reason) return std::string(kOptionsUnavailable);
  for (const auto& [code, text] : kBlockedReasonTexts) {
    if (code == *reason) return std::string(text);
  }
  return *reason;
}

bool isPrivateZone(std::string_view zone) {
  return zone == "hand" || zone == "deck" || zone == "rune-deck";
}

const ActionOption* actionById(const PlayableView& view, const std::string& id) {
  if (!view.projection.actionOptions) return nullptr;
  for (const auto& action : view.projection.actionOptions->actions) {
    if (action.id == id) return &action;
  }
  return nullptr;
}

// Gives the first play action for the card, enabled or not, so callers must test enabled
// themselves.
const ActionOption* playActionForCard(const PlayableView& view, const std::string& instanceId) {
  if (!view.projection.actionOptions) return nullptr;
  for (const auto& action : view.projection.actionOptions->actions) {
    if (action.command.type == FoundationCommand::Type::PlayCard && action.command.instanceId == instanceId) {
      return &action;
    }
  }
  return nullptr;
}

// Compares full keys with their prefix, so a bare id finds nothing.
const Target* policyOption(const TargetPolicy& policy, std::string_view key) {
  for (const auto& option : policy.options) {
    if (targetKey(option) == key) return &option;
  }
  return nullptr;
}

// Accepts a null action, so the result of selectedAction can be passed in directly.
bool usablePlayCard(const PlayableView& view, const ActionOption* action) {
  return action && action->command.type == FoundationCommand::Type::PlayCard && action->enabled &&
         !optionsUnusableReason(view);
}

// Each label has a fallback: an unknown prompt option shows its id, and a card not in the viewer's
// hand shows its instance id. Conceding shares the pass label, but actionItems skips it before
// asking for one.
std::string itemLabel(const PlayableView& view, const ActionOption& action, const CardTitle& title) {
  const FoundationCommand& command = action.command;
  switch (command.type) {
    case FoundationCommand::Type::Pass:
    case FoundationCommand::Type::Concede:
      return std::string(kPassLabel);
    case FoundationCommand::Type::RespondToPrompt: {
      const auto& prompt = view.projection.prompt;
      if (prompt) {
        for (const auto& option : prompt->options) {
          if (option.id == command.optionId) return option.label;
        }
      }
      return command.optionId;
    }
    case FoundationCommand::Type::PlayCard: {
      if (const FoundationPlayer* viewer = view.projection.player(view.viewer)) {
        for (const auto& card : viewer->hand) {
          if (card.instanceId == command.instanceId) return "打出 " + title(card.cardId);
        }
      }
      return "打出 " + command.instanceId;
    }
  }
  return command.instanceId;
}

bool inViewerHand(const FoundationProjection& projection, std::string_view viewer, std::string_view instanceId) {
  const FoundationPlayer* self = projection.player(viewer);
  if (!self) return false;
  return std::any_of(self->hand.begin(), self->hand.end(),
                     [&](const HandCard& card) { return card.instanceId == instanceId; });
}

}  // namespace

// Gives nothing for a null projection, another ruleset or a viewer who is not one of the players.
std::optional<PlayableView> playableView(const FoundationProjection* projection, std::string_view viewerId,
                                         ConnectionStatus sessionConnection, bool commandPending) {
  if (!projection || projection->rulesetId != kFoundationRuleset || !projection->player(viewerId)) return std::nullopt;
  PlayableView view;
  // A full copy, so the removals below leave the caller's projection as it was.
  view.projection = *projection;
  view.viewer = std::string(viewerId);
  // Without action options the view counts as disconnected whatever the session says, which makes
  // it read only.
  view.connection = projection->actionOptions ? sessionConnection : ConnectionStatus::Disconnected;
  view.commandPending = commandPending;
  for (auto& player : view.projection.players) {
    if (player.id == view.viewer) continue;
    // The cards go but handCount stays, so the size of the opponent's hand can still be shown.
    player.hand.clear();
    if (player.playableInstanceIds) player.playableInstanceIds->clear();
  }
  if (view.projection.objects) {
    auto& objects = *view.projection.objects;
    std::erase_if(objects, [&](const BoardObject& object) {
      // Of the private zones only the viewer's own hand survives; deck and rune-deck objects are
      // removed for both players, the viewer included.
      return isPrivateZone(object.zone) && !(object.zone == "hand" && object.ownerPlayerId == view.viewer);
    });
  }
  return view;
}

bool isReadOnly(const PlayableView& view) {
  return view.connection != ConnectionStatus::Connected || view.commandPending || view.projection.phase == "ended";
}

// The order decides which reason is reported: a view that is both disconnected and waiting for a
// command names the connection. An empty result means the options are present, belong to this
// viewer and match the current version.
std::optional<std::string_view> optionsUnusableReason(const PlayableView& view) {
  const auto& options = view.projection.actionOptions;
  if (view.connection != ConnectionStatus::Connected) return kOptionsNotConnected;
  if (view.commandPending) return kOptionsCommandPending;
  if (view.projection.phase == "ended") return kOptionsMatchEnded;
  if (!options) return kOptionsUnavailable;
  if (!options->viewerPlayerId) return kOptionsSpectator;
  if (*options->viewerPlayerId != view.viewer) return kOptionsOtherViewer;
  // Options made for version 7 are refused once the projection stands at version 8.
  if (options->stateVersion != view.projection.version) return kOptionsStale;
  return std::nullopt;
}

std::vector<ActionItem> actionItems(const PlayableView& view, const CardTitle& title) {
  std::vector<ActionItem> items;
  const auto& options = view.projection.actionOptions;
  // Without options the list still holds one pass entry, whose reason tells a viewer with an open
  // prompt to finish that choice first.
  if (!options) {
    ActionItem pass;
    pass.label = std::string(kPassLabel);
    const auto& prompt = view.projection.prompt;
    pass.reason = std::string(prompt && prompt->playerId == view.viewer ? kFinishChoiceFirst : kDisconnectedReadOnly);
    items.push_back(std::move(pass));
    return items;
  }
  const auto unusable = optionsUnusableReason(view);
  for (const auto& action : options->actions) {
    // Conceding is kept out of this list; concedeAllowance answers for it.
    if (action.command.type == FoundationCommand::Type::Concede) continue;
    ActionItem item;
    item.type = action.command.type;
    item.id = action.id;
    item.label = itemLabel(view, action, title);
    item.disabled = unusable.has_value() || !action.enabled;
    // Targets that are merely optional count as well: a card taking 0 to 2 targets sets
    // requiresTargets, so it is not ready even though it is not disabled.
    item.requiresTargets = action.command.type == FoundationCommand::Type::PlayCard &&
                           (action.targetPolicy.minTargets > 0 || action.targetPolicy.maxTargets > 0);
    item.ready = !unusable && action.enabled && !item.requiresTargets;
    if (action.command.type == FoundationCommand::Type::PlayCard) item.selectedCard = action.command.instanceId;
    item.targetPolicy = action.targetPolicy;
    item.command = action.command;
    // A reason that blocks the whole view takes precedence over the action's own.
    if (unusable) {
      item.reason = std::string(*unusable);
    } else if (!action.enabled) {
      item.reason = blockedReasonText(action.blockedReason);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The prefix keeps an object and a player with the same id apart: "object:7" is not "player:7".
std::string targetKey(const Target& target) {
  return (target.kind == Target::Kind::Object ? "object:" : "player:") + target.id;
}

// The action id takes precedence over the card id. If that action is gone the result is null, with
// no second try through the card.
const ActionOption* selectedAction(const PlayableView& view, const FoundationSelection& selection) {
  if (selection.actionId) return actionById(view, *selection.actionId);
  if (selection.cardId) return playActionForCard(view, *selection.cardId);
  return nullptr;
}

// Gives an empty list when the selected action is not an enabled card play or the options are
// unusable.
std::vector<TargetChoice> targetChoices(const PlayableView& view, const FoundationSelection& selection,
                                        const CardTitle& title) {
  std::vector<TargetChoice> choices;
  const ActionOption* action = selectedAction(view, selection);
  if (!usablePlayCard(view, action)) return choices;
  for (const auto& option : action->targetPolicy.options) {
    // The label starts as the plain id and is replaced only if the player or object is found.
    TargetChoice choice{targetKey(option), option.id, option};
    if (option.kind == Target::Kind::Player) {
      if (const FoundationPlayer* player = view.projection.player(option.id)) choice.label = player->name;
    } else if (view.projection.objects) {
      for (const auto& object : *view.projection.objects) {
        if (object.objectId == option.id) choice.label = title(object.cardId);
      }
    }
    choices.push_back(std::move(choice));
  }
  return choices;
}

// Returns the changed selection, or the same one if the action is not a card play or the key is
// not among its options.
FoundationSelection toggleTarget(const PlayableView& view, FoundationSelection selection, const std::string& key) {
  const ActionOption* action = selectedAction(view, selection);
  if (!action || action->command.type != FoundationCommand::Type::PlayCard) return selection;
  if (!policyOption(action->targetPolicy, key)) return selection;
  auto& keys = selection.targetIds;
  if (const auto found = std::find(keys.begin(), keys.end(), key); found != keys.end()) {
    keys.erase(found);
  } else if (static_cast<std::int64_t>(keys.size()) < action->targetPolicy.maxTargets) {
    keys.push_back(key);
  }
  return selection;
}

// Needs an action id; a card id alone, though enough for selectedAction, builds nothing. Any
// mismatch gives no command rather than a corrected one.
std::optional<FoundationCommand> buildCommand(const PlayableView& view, const FoundationSelection& selection) {
  if (!view.projection.actionOptions || optionsUnusableReason(view) || !selection.actionId) return std::nullopt;
  const ActionOption* action = actionById(view, *selection.actionId);
  if (!action || !action->enabled) return std::nullopt;
  const FoundationCommand& command = action->command;
  switch (command.type) {
    case FoundationCommand::Type::Concede:
      // Conceding cannot be built from a selection, even if its action id was set.
      return std::nullopt;
    case FoundationCommand::Type::Pass:
    case FoundationCommand::Type::RespondToPrompt:
      // Leftover targets refuse the command instead of being dropped.
      if (!selection.targetIds.empty()) return std::nullopt;
      return command;
    case FoundationCommand::Type::PlayCard:
      break;
  }
  // The chosen card must be the one this action plays; a selection without a card id fails too.
  if (selection.cardId != command.instanceId) return std::nullopt;
  const TargetPolicy& policy = action->targetPolicy;
  const auto& keys = selection.targetIds;
  FoundationCommand play;
  play.type = FoundationCommand::Type::PlayCard;
  play.instanceId = command.instanceId;
  if (policy.options.empty() && policy.minTargets == 0 && policy.maxTargets == 0 && keys.empty()) return play;
  const auto count = static_cast<std::int64_t>(keys.size());
  // With a range of 1 to 2, both 0 and 3 chosen targets are refused.
  if (count < policy.minTargets || count > policy.maxTargets) return std::nullopt;
  std::vector<Target> targets;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Looks for the key among those before position i. For keys a, b, a the search at i = 2 finds
    // the first a, and the repeated target refuses the command.
    if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys[i]) !=
        keys.begin() + static_cast<std::ptrdiff_t>(i)) {
      return std::nullopt;
    }
    const Target* option = policyOption(policy, keys[i]);
    if (!option) return std::nullopt;
    targets.push_back(*option);
  }
  // With no target chosen, the field stays unset instead of holding an empty list.
  if (!targets.empty()) play.targets = std::move(targets);
  return play;
}

// Fits an older selection to a new projection. It is cleared when the projection is missing or of
// another ruleset, or when its action is no longer listed or is a concede.
FoundationSelection keepSelectionValid(const FoundationProjection* projection, const std::optional<PlayableView>& view,
                                       FoundationSelection selection) {
  if (!projection || projection->rulesetId != kFoundationRuleset) return {};
  // Without a view there is nothing to compare against, so the selection is kept as it is.
  if (!view) return selection;
  if (selection.actionId) {
    const ActionOption* action = actionById(*view, *selection.actionId);
    const bool listed = action && action->command.type != FoundationCommand::Type::Concede;
    if (!listed) return {};
    // Targets that are no longer offered are dropped one by one, while the action and the
    // remaining targets stay selected.
    std::erase_if(selection.targetIds,
                  [&](const std::string& key) { return !policyOption(action->targetPolicy, key); });
    return selection;
  }
  // A card chosen without an action stays selected only while it is in the viewer's hand.
  if (selection.cardId && !inViewerHand(view->projection, view->viewer, *selection.cardId)) return {};
  return selection;
}

ConcedeAllowance concedeAllowance(const std::optional<PlayableView>& view) {
  if (!view) return {false, std::string(kConcedeNoMatch)};
  // Tested before optionsUnusableReason so that a lost connection gives the read-only text used
  // here instead of that function's own.
  if (view->connection != ConnectionStatus::Connected) return {false, std::string(kDisconnectedReadOnly)};
  if (view->commandPending) return {false, std::string(kOptionsCommandPending)};
  // Getting past this line also proves that the action options are present, which the loop needs.
  if (const auto unusable = optionsUnusableReason(*view)) return {false, std::string(*unusable)};
  for (const auto& action : view->projection.actionOptions->actions) {
    if (action.command.type != FoundationCommand::Type::Concede) continue;
    // The first concede action decides; later ones are not looked at.
    if (action.enabled) return {true, {}};
    return {false, blockedReasonText(action.blockedReason)};
  }
  return {false, std::string(kConcedeNotOffered)};
}

}  // namespace lumenfall::room
