// The practice opponent's forecast of a fight: the engine's combat rules over plain numbers.
#include "server/opponent/duel_fight.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace lumenfall::server::opponent {
namespace {

// Holding or taking the field is worth about a point now and more while it is held.
constexpr double kFieldWorth = 6.0;
// Above this many targets the best split is not searched; killing the cheapest first is close enough.
constexpr std::size_t kExhaustiveTargets = 10;

int sumOf(const std::vector<Fighter>& side, int Fighter::*field) {
  return std::accumulate(side.begin(), side.end(), 0, [&](int total, const Fighter& f) { return total + f.*field; });
}

}  // namespace

// The floor of 1 matters to bestKills, which charges health less one for a kill; that cost must
// not turn negative. Might 4 with 1 damage leaves 3.
int remainingHealth(const duel::PracticeDuel& match, const duel::Unit& unit) {
  return std::max(1, match.mightOf(unit) - unit.damage());
}

// location must be the number of a battlefield, at or above kBattlefieldOffset, because the
// difference is used directly as an index.
int attackMight(const duel::PracticeDuel& match, const duel::Unit& unit, int location) {
  const auto& field = match.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)];
  return match.mightOf(unit) + unit.rules.raid +
         (field.rules.battlefield == duel::BattlefieldPower::attackMight ? 1 : 0);
}

int defendMight(const duel::PracticeDuel& match, const duel::Unit& unit, int location) {
  const auto& field = match.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)];
  return match.mightOf(unit) + unit.rules.steadfast +
         (field.rules.battlefield == duel::BattlefieldPower::defendMight ? 1 : 0);
}

// Might 3, ping 1, rally and steadfast 1 give 1 + 3 + 2 + 2 + 0.5 = 8.5. The leading 1 gives even
// a unit without might some worth.
double unitValue(const duel::PracticeDuel& match, const duel::Unit& unit) {
  return 1.0 + match.mightOf(unit) + 2.0 * unit.rules.ping + (unit.rules.rally ? 2.0 : 0.0) +
         0.5 * (unit.rules.steadfast + unit.rules.raid);
}

Fighter fighterOf(const duel::PracticeDuel& match, const duel::Unit& unit, int strike) {
  return {unit.uid, remainingHealth(match, unit), strike, unitValue(match, unit)};
}

Fight fightAt(const duel::PracticeDuel& match, int location, std::size_t attacker,
              const std::vector<std::string>& joining) {
  Fight fight;
  for (const auto& unit : match.units()) {
    // A joining unit counts as already there, and one that is both listed and present is added
    // once. Listing a unit of the other side has no effect.
    const bool joins = std::find(joining.begin(), joining.end(), unit.uid) != joining.end();
    if (unit.controller == attacker && (unit.location == location || joins)) {
      fight.attackers.push_back(fighterOf(match, unit, attackMight(match, unit, location)));
    } else if (unit.controller != attacker && unit.location == location) {
      fight.defenders.push_back(fighterOf(match, unit, defendMight(match, unit, location)));
    }
  }
  return fight;
}

std::vector<bool> bestKills(int damage, const std::vector<Fighter>& targets) {
  const std::size_t n = targets.size();
  std::vector<bool> killed(n, false);
  if (n == 0 || damage <= 0) return killed;
  // With one target, or fewer points than targets, there is no choice to make: 2 damage on healths
  // 1, 2 and 1 kills the first and leaves the second a point short.
  if (n == 1 || damage < static_cast<int>(n)) {
    // The engine deals it in order: each target up to what kills it, the rest to the first.
    int left = damage;
    std::vector<int> amounts(n, 0);
    for (std::size_t i = 0; i < n && left > 0; ++i) {
      amounts[i] = std::min(left, targets[i].health);
      left -= amounts[i];
    }
    amounts[0] += left;
    for (std::size_t i = 0; i < n; ++i) killed[i] = amounts[i] >= targets[i].health;
    return killed;
  }
  // Every target takes one point; the rest buys kills, each costing its health less that point.
  const int spare = damage - static_cast<int>(n);
  if (n > kExhaustiveTargets) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return targets[a].health < targets[b].health; });
    int left = spare;
    for (std::size_t i : order) {
      if (targets[i].health - 1 <= left) {
        left -= targets[i].health - 1;
        killed[i] = true;
      }
    }
    return killed;
  }
  std::uint32_t bestMask = 0;
  double bestValue = -1;
  int bestCount = -1;
  // Each bit of mask marks a target to kill, which makes 1024 sets at most for ten targets. The
  // empty set costs nothing and beats the starting value of -1, so a result exists even when no
  // kill is affordable.
  for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
    int cost = 0;
    double value = 0;
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(mask & (1u << i))) continue;
      cost += targets[i].health - 1;
      value += targets[i].value;
      ++count;
    }
    if (cost > spare) continue;
    if (value > bestValue || (value == bestValue && count > bestCount)) {
      bestMask = mask;
      bestValue = value;
      bestCount = count;
    }
  }
  for (std::size_t i = 0; i < n; ++i) killed[i] = (bestMask & (1u << i)) != 0;
  return killed;
}

FightResult resolveFight(const Fight& fight) {
  FightResult result;
  result.attackersLeft = !fight.attackers.empty();
  result.defendersLeft = !fight.defenders.empty();
  // With one side absent nobody is lost. Attackers who face no defenders are the ones left, which
  // fightValue counts as taking the field.
  if (fight.attackers.empty() || fight.defenders.empty()) return result;
  // Each blow is summed over the full side, so units that die in the fight still deal their
  // damage.
  const auto deadDefenders = bestKills(sumOf(fight.attackers, &Fighter::strike), fight.defenders);
  const auto deadAttackers = bestKills(sumOf(fight.defenders, &Fighter::strike), fight.attackers);
  result.attackersLeft = result.defendersLeft = false;
  for (std::size_t i = 0; i < fight.attackers.size(); ++i) {
    if (deadAttackers[i]) {
      result.attackerLoss += fight.attackers[i].value;
    } else {
      result.attackersLeft = true;
    }
  }
  for (std::size_t i = 0; i < fight.defenders.size(); ++i) {
    if (deadDefenders[i]) {
      result.defenderLoss += fight.defenders[i].value;
    } else {
      result.defendersLeft = true;
    }
  }
  return result;
}

// Killing 5 for a loss of 3 and taking the field is worth 5 - 3 + 6 = 8 to the attacker and -8 to
// the defender. The field counts only if attackers remain and no defender does.
double fightValue(const FightResult& result, bool asAttacker) {
  const bool taken = result.attackersLeft && !result.defendersLeft;
  const double forAttacker = result.defenderLoss - result.attackerLoss + (taken ? kFieldWorth : 0.0);
  return asAttacker ? forAttacker : -forAttacker;
}

}  // namespace lumenfall::server::opponent
