// Moving units, conquering, showdowns and combat at a battlefield.
#include <algorithm>

#include "server/duel/practice_duel.h"

namespace lumenfall::server::duel {

// The result holds indices into units_, in storage order, not pointers. They go stale once a unit
// is erased, so callers ask again after checkDeaths. An empty result is how arrive, startCombat
// and finishCombat learn that a side has nobody there.
std::vector<std::size_t> PracticeDuel::unitsAt(int location, std::size_t controller) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    if (units_[i].location == location && units_[i].controller == controller) out.push_back(i);
  }
  return out;
}

// The strength a unit strikes with, as opposed to mightOf, which decides what kills it. A unit
// with might 3 and raid 2 attacking at an attackMight battlefield strikes for 3 + 2 + 1 = 6. The
// location must be a battlefield, since the offset is subtracted to get an array index.
int PracticeDuel::combatMight(const Unit& unit, int location, bool attacking) const {
  const Battlefield& field = battlefields_[location - kBattlefieldOffset];
  int might = mightOf(unit);
  if (attacking) {
    might += unit.rules.raid + (field.rules.battlefield == BattlefieldPower::attackMight ? 1 : 0);
  } else {
    might += unit.rules.steadfast + (field.rules.battlefield == BattlefieldPower::defendMight ? 1 : 0);
  }
  return might;
}

Outcome PracticeDuel::applyMove(std::size_t seatIndex, const DuelCommand& command) {
  for (const auto& uid : command.uids) {
    // The pointer is used without a null test: apply runs matchesOffer before any handler, and
    // this code relies on that.
    Unit* moving = unitMut(uid);
    moving->location = command.destination;
    moving->readied = false;
    emit("object-moved", seatIndex, moving->card->id, moving->uid);
    for (auto& gear : gears_) {
      // Gear stores its own location, so it has to be moved along with its host.
      if (gear.host == uid) gear.location = command.destination;
    }
  }
  // Called once, after the whole group has moved, so the units arrive together and open at most
  // one showdown.
  if (isBattlefield(command.destination)) arrive(seatIndex, command.destination);
  return {true, {}};
}

// Reached from arrive when no enemy unit is present, and from finishCombat when just the attackers
// survive.
void PracticeDuel::conquered(std::size_t seatIndex, int location) {
  Battlefield& field = battlefields_[location - kBattlefieldOffset];
  field.controller = seatIndex;
  emit("control-established", seatIndex, field.card ? field.card->id : std::string(), field.instanceId);
  // score refuses a second point for the same location in one turn, yet control still changes and
  // the battlefield's power below still applies.
  score(seatIndex, location, "conquer");
  // The point may have ended the match; going on would draw cards or leave a choice open after
  // finish has cleared everything.
  if (ended_) return;
  if (field.rules.battlefield == BattlefieldPower::conquerDraw) draw(seatIndex, 1);
  const Seat& seat = seats_[seatIndex];
  // The back of the deck is its top, the end draw takes from. With an empty deck there is nothing
  // to look at and no choice is opened.
  if (field.rules.battlefield == BattlefieldPower::conquerPeek && !seat.deck.empty()) {
    const std::string name = cardName(*seat.deck.back().card);
    PendingChoice choice;
    choice.choiceId = newUid("choice-");
    choice.kind = ChoiceKind::effectChoices;
    choice.owner = seatIndex;
    choice.promptId = "top-card";
    choice.promptKind = "effect-choice";
    choice.options = {{"keep", "留在牌库顶：「" + name + "」"}, {"bottom", "置于牌库底：「" + name + "」"}};
    choice_ = std::move(choice);
  }
}

void PracticeDuel::arrive(std::size_t seatIndex, int location) {
  Battlefield& field = battlefields_[location - kBattlefieldOffset];
  if (unitsAt(location, 1 - seatIndex).empty()) {
    // Moving onto a battlefield the player already controls only reinforces it; no point is
    // scored.
    if (field.controller != seatIndex) conquered(seatIndex, location);
    return;
  }
  // This marks the attacker. startCombat, askOrAssign and finishCombat dereference it, so it must
  // stay set until finishCombat clears it.
  field.contesting = seatIndex;
  field.showdown = Showdown::active;
  // Combat is merely staged during the showdown; startCombat makes it active.
  field.combat = Showdown::staged;
  // While this is set, stateOpen is false and priorityPlayer follows priority_ instead of the turn
  // player.
  showdownAt_ = location;
  focus_ = seatIndex;
  priority_ = seatIndex;
  passes_ = 0;
  emit("showdown-open", seatIndex, field.card ? field.card->id : std::string(), field.instanceId);
}

void PracticeDuel::startCombat(int location) {
  Battlefield& field = battlefields_[location - kBattlefieldOffset];
  field.combat = Showdown::active;
  const std::size_t attacker = *field.contesting;
  emit("combat-start", attacker, field.card ? field.card->id : std::string(), field.instanceId);
  const auto attackers = unitsAt(location, attacker);
  const auto defenders = unitsAt(location, 1 - attacker);
  for (std::size_t i : attackers) units_[i].hasAttacked = true;
  for (std::size_t i : defenders) {
    // Drawing comes before the budgets are summed, so a might bonus from the defender's second
    // draw of the turn already counts in this combat.
    if (units_[i].rules.drawOnDefend) draw(1 - attacker, 1);
  }
  // One side may be gone by now; then no damage is dealt and finishCombat settles the battlefield
  // at once.
  if (attackers.empty() || defenders.empty()) {
    finishCombat(location);
    return;
  }
  pendingHits_.clear();
  // The attacker's damage is assigned first; askOrAssign goes on to the defender's and then to the
  // damage itself.
  askOrAssign(location, true);
}

// Assigns the damage of one side. It either stops and leaves a choice open, to be resumed by
// applyAssignment, or fills pendingHits_ itself and goes on to the next step.
void PracticeDuel::askOrAssign(int location, bool attackerSide) {
  const std::size_t attacker = *battlefields_[location - kBattlefieldOffset].contesting;
  const std::size_t side = attackerSide ? attacker : 1 - attacker;
  int budget = 0;
  for (std::size_t i : unitsAt(location, side)) budget += combatMight(units_[i], location, attackerSide);
  std::vector<std::pair<std::string, int>> targets;
  for (std::size_t i : unitsAt(location, 1 - side)) {
    // The second value is the damage still needed to kill: might 4 with 1 already marked gives 3.
    // The floor of 1 covers a unit with might 0, because checkDeaths needs some damage to kill.
    targets.emplace_back(units_[i].uid, std::max(1, mightOf(units_[i]) - units_[i].damage()));
  }
  // With more than one target the player splits the damage; every target must get at least one.
  if (targets.size() > 1 && budget >= static_cast<int>(targets.size())) {
    PendingChoice choice;
    choice.choiceId = newUid("choice-");
    choice.kind = ChoiceKind::combatAllocation;
    choice.owner = side;
    choice.location = location;
    choice.attackerSide = attackerSide;
    choice.budget = budget;
    choice.targets = std::move(targets);
    choice_ = std::move(choice);
    return;
  }
  // Otherwise damage goes in order: each target up to what kills it, the rest to the first.
  int left = budget;
  std::vector<int> amounts(targets.size(), 0);
  for (std::size_t i = 0; i < targets.size() && left > 0; ++i) {
    amounts[i] = std::min(left, targets[i].second);
    left -= amounts[i];
  }
  // For a single target needing 3 and a budget of 5, the loop assigns 3 and this adds the other 2.
  // For three targets needing 1, 3 and 2 with a budget of 2, the loop gives 1, 1 and 0 and nothing
  // is left over.
  if (!amounts.empty()) amounts.front() += left;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (amounts[i] > 0) pendingHits_.push_back({targets[i].first, amounts[i], side});
  }
  if (attackerSide) {
    // No damage has been marked yet, so the defenders' budget is still counted at full strength.
    askOrAssign(location, false);
  } else {
    dealCombatDamage(location);
  }
}

Outcome PracticeDuel::applyAssignment(std::size_t seatIndex, const DuelCommand& command) {
  // Copied because choice_ is reset next, and askOrAssign may open a new choice for the other
  // side.
  const PendingChoice choice = *choice_;
  choice_.reset();
  for (const auto& [uid, amount] : command.assignments) {
    pendingHits_.push_back({uid, static_cast<int>(amount), seatIndex});
  }
  if (choice.attackerSide) {
    askOrAssign(choice.location, false);
  } else {
    dealCombatDamage(choice.location);
  }
  return {true, {}};
}

void PracticeDuel::dealCombatDamage(int location) {
  // Both sides strike at once: damage is marked first, deaths follow together.
  for (const auto& hit : pendingHits_) {
    Unit* target = unitMut(hit.uid);
    // A unit that is no longer in play just loses its hit.
    if (!target) continue;
    target->marks.push_back({hit.amount, hit.source});
    emit("damage-dealt", hit.source, target->card->id, target->uid, hit.amount);
  }
  pendingHits_.clear();
  emit("combat-damage-after", std::nullopt);
  // Deaths must be settled before finishCombat, which decides the outcome by who is still
  // standing.
  checkDeaths();
  finishCombat(location);
}

void PracticeDuel::finishCombat(int location) {
  Battlefield& field = battlefields_[location - kBattlefieldOffset];
  // Read before contesting is reset below; the rest of the method still needs to know the
  // attacker.
  const std::size_t attacker = *field.contesting;
  const bool attackersLeft = !unitsAt(location, attacker).empty();
  const bool defendersLeft = !unitsAt(location, 1 - attacker).empty();
  field.contesting.reset();
  field.showdown = Showdown::none;
  field.combat = Showdown::none;
  showdownAt_.reset();
  priority_ = turnPlayer_;
  passes_ = 0;
  emit("combat-end", attacker, field.card ? field.card->id : std::string(), field.instanceId);
  if (attackersLeft && defendersLeft) {
    // Neither side was wiped out: the attackers fall back to their base.
    for (std::size_t i : unitsAt(location, attacker)) {
      // The index list was built before the loop, so changing locations here does not disturb it.
      units_[i].location = baseOf(attacker);
      for (auto& gear : gears_) {
        if (gear.host == units_[i].uid) gear.location = baseOf(attacker);
      }
      emit("object-moved", attacker, units_[i].card->id, units_[i].uid);
    }
  } else if (attackersLeft) {
    // Runs last because it can end the match or open a new choice, which the clean-up above must
    // not overwrite. If no attacker is left, control stays as it was, even when both sides died.
    conquered(attacker, location);
  }
}

}  // namespace lumenfall::server::duel
