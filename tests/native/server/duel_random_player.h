#pragma once
// A player that reads a duel projection with the client's own readers and picks a random enabled
// offered action, completing its selection at random and building the command the way the client's
// table does. What it sends is therefore exactly what a real client could send.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "client/duel/command_builder.h"
#include "client/duel/command_correspondence.h"
#include "client/duel/duel_projection.h"

namespace lumenfall::server::testing {

struct RandomPick {
  const ::lumenfall::duel::OfferedAction* action = nullptr;
  std::optional<::lumenfall::duel::DuelCommand> command;
};

inline std::size_t below(std::mt19937_64& random, std::size_t n) {
  return n == 0 ? 0 : static_cast<std::size_t>(random() % n);
}

// None when the projection offers no enabled action.
inline std::optional<RandomPick> pickRandomCommand(const ::lumenfall::duel::DuelProjection& projection,
                                                   std::mt19937_64& random) {
  namespace cd = ::lumenfall::duel;
  std::vector<const cd::OfferedAction*> enabled;
  for (const auto& action : projection.actions) {
    if (action.enabled) enabled.push_back(&action);
  }
  if (enabled.empty()) return std::nullopt;
  // End-turn is picked less often, so that random matches still move units and play cards.
  const cd::OfferedAction* action = enabled[below(random, enabled.size())];
  if (action->kind == cd::ActionKind::EndTurn && enabled.size() > 1 && random() % 4 != 0) {
    action = enabled[below(random, enabled.size())];
  }
  RandomPick pick{action, std::nullopt};
  if (cd::isPaymentAction(*action)) {
    std::vector<std::string> marked;
    for (const auto& uid : action->selectableUIDs) {
      if (random() % 3 == 0) marked = cd::toggleMulliganMark(marked, uid, action->maxSelections);
    }
    pick.command = cd::paymentCommandFor(*action, marked);
    return pick;
  }
  const cd::PendingChoice* choice = cd::pendingChoiceOf(projection);
  cd::ActionSelection selection;
  selection.actionId = action->id;
  if (action->kind == cd::ActionKind::StandardMove && !action->destinations.empty()) {
    const auto& destination = action->destinations[below(random, action->destinations.size())];
    selection.moveDestinationLocationId = destination.locationId;
    for (const auto& uid : destination.eligibleUnitUIDs) {
      if (selection.moveUnitUIDs.empty() || random() % 2 == 0) selection.moveUnitUIDs.push_back(uid);
    }
  }
  if (action->kind == cd::ActionKind::AnswerPendingChoice && choice) {
    for (const auto& prompt : choice->prompts) {
      std::vector<std::string> picked;
      const auto wanted = static_cast<std::size_t>(prompt.minSelections) +
                          below(random, static_cast<std::size_t>(prompt.maxSelections - prompt.minSelections + 1));
      std::vector<std::string> pool;
      for (const auto& option : prompt.options) pool.push_back(option.id);
      std::shuffle(pool.begin(), pool.end(), random);
      picked.assign(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, pool.size())));
      selection.choiceOptionIds[prompt.promptId] = picked;
    }
  }
  if (action->kind == cd::ActionKind::AssignCombatDamage && choice) {
    std::int64_t left = choice->budget - static_cast<std::int64_t>(choice->targets.size());
    std::vector<double> amounts(choice->targets.size(), 1);
    while (left-- > 0 && !amounts.empty()) amounts[below(random, amounts.size())] += 1;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
      selection.allocationAmounts[choice->targets[i].unitObjectId] = amounts[i];
    }
  }
  const cd::ActionGate gate{cd::ConnectionStatus::Connected, false, true, false};
  const auto packet = cd::commandPacketFor(*action, selection, choice, gate, projection.match.stateVersion,
                                           cd::PacketIds{"req-x", "cmd-x"});
  if (packet) pick.command = packet->command;
  return pick;
}

}  // namespace lumenfall::server::testing
