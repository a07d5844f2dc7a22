// The payment a seat makes when it leaves the choice of runes to the service: exactly the cost, with the
// fewest resources, and no rune recycled that the cost does not need.
#include <algorithm>

#include "server/duel/practice_duel.h"

namespace lumenfall::server::duel {
namespace {

DuelCommand step(ActionKind kind, const std::string& uid) {
  DuelCommand command;
  command.kind = kind;
  command.uid = uid;
  return command;
}

}  // namespace

std::optional<std::vector<DuelCommand>> paymentPlan(const Seat& seat, const PendingPayment& payment) {
  const Pool& pool = seat.pool;
  std::int64_t energy = std::max<std::int64_t>(0, payment.energy - pool.energy);
  std::int64_t power = std::max<std::int64_t>(0, payment.power - pool.power[payment.domain] - pool.power[kAnyPower]);

  std::vector<const Rune*> readiedInDomain;
  std::vector<const Rune*> spentInDomain;
  std::vector<const Rune*> readiedElsewhere;
  for (const auto& rune : seat.runes) {
    if (rune.domain == payment.domain) {
      (rune.readied ? readiedInDomain : spentInDomain).push_back(&rune);
    } else if (rune.readied) {
      readiedElsewhere.push_back(&rune);
    }
  }

  std::vector<DuelCommand> steps;
  std::size_t nextReadiedInDomain = 0;
  // A rune of the domain that must be recycled for power gives its energy first when the cost needs
  // energy too: one rune then pays two parts of the cost.
  while (power > 0 && energy > 0 && nextReadiedInDomain < readiedInDomain.size()) {
    const std::string& uid = readiedInDomain[nextReadiedInDomain++]->uid;
    steps.push_back(step(ActionKind::runeEnergy, uid));
    steps.push_back(step(ActionKind::runePower, uid));
    --energy;
    --power;
  }
  // Then runes already spent this turn: recycling one costs no energy.
  for (const Rune* rune : spentInDomain) {
    if (power == 0) break;
    steps.push_back(step(ActionKind::runePower, rune->uid));
    --power;
  }
  // Gold before a readied rune: the rune stays on the board, and still gives energy this turn.
  for (const auto& token : seat.gold) {
    if (power == 0) break;
    if (!token.readied) continue;
    steps.push_back(step(ActionKind::goldPower, token.uid));
    --power;
  }
  while (power > 0 && nextReadiedInDomain < readiedInDomain.size()) {
    steps.push_back(step(ActionKind::runePower, readiedInDomain[nextReadiedInDomain++]->uid));
    --power;
  }
  if (power > 0) return std::nullopt;

  // The rest of the energy from runes of other domains first, so that the runes of this cost's domain
  // stay ready for its power later in the turn.
  for (const Rune* rune : readiedElsewhere) {
    if (energy == 0) break;
    steps.push_back(step(ActionKind::runeEnergy, rune->uid));
    --energy;
  }
  while (energy > 0 && nextReadiedInDomain < readiedInDomain.size()) {
    steps.push_back(step(ActionKind::runeEnergy, readiedInDomain[nextReadiedInDomain++]->uid));
    --energy;
  }
  if (energy > 0) return std::nullopt;

  DuelCommand pay;
  pay.kind = ActionKind::payPending;
  pay.paymentId = payment.paymentId;
  steps.push_back(std::move(pay));
  return steps;
}

}  // namespace lumenfall::server::duel
