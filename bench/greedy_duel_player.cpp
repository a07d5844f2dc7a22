// The greedy yardstick for the practice opponent's benchmark.
#include "bench/greedy_duel_player.h"

#include <algorithm>

namespace lumenfall::bench {
namespace {

using server::duel::ActionKind;
using server::duel::CardKind;
using server::duel::DuelCommand;
using server::duel::Offer;
using server::duel::PracticeDuel;
using server::duel::SpellEffect;
using server::duel::Unit;
namespace duel = server::duel;

// Starts a command tied to the window that is open now. The id is read from the match on each
// call, so a command should be built from the same state it is sent to.
DuelCommand windowed(const PracticeDuel& match, ActionKind kind) {
  DuelCommand command;
  command.kind = kind;
  command.windowId = match.windowId();
  return command;
}

// Turns an offer to play a card or use an ability into a command. The only ability this player
// uses is "ping".
DuelCommand play(const PracticeDuel& match, const Offer& offer) {
  DuelCommand command = windowed(match, offer.kind);
  command.uid = offer.uid;
  if (offer.kind == ActionKind::activateAbility) command.abilityId = "ping";
  return command;
}

// Builds one payment step, which carries no window id. For payPending the offer's uid is the id of
// the payment, so it is also copied into paymentId.
DuelCommand step(const Offer& offer) {
  DuelCommand command;
  command.kind = offer.kind;
  command.uid = offer.uid;
  if (offer.kind == ActionKind::payPending) command.paymentId = offer.uid;
  return command;
}

// Returns a pointer into the match's own hand list, or null when the uid is not there. Callers
// dereference the result directly, so they must pass a uid that belongs to this seat's hand.
const duel::Card* handCard(const PracticeDuel& match, std::size_t seat, const std::string& uid) {
  for (const auto& card : match.seat(seat).hand) {
    if (card.uid == uid) return &card;
  }
  return nullptr;
}

int costOf(const duel::CardRules& rules) {
  return rules.energy + rules.power;
}

// The damage a unit can still take, never less than 1. Might 5 with 2 damage gives 3, and might 2
// with 2 damage gives 1.
int health(const PracticeDuel& match, const Unit& unit) {
  return std::max(1, match.mightOf(unit) - unit.damage());
}

// The location must be a battlefield number. A base would give an index outside the list.
const duel::Battlefield& fieldAt(const PracticeDuel& match, int location) {
  return match.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)];
}

// Might when attacking at a location: the unit's raid is added, and 1 more if that battlefield
// helps attackers.
int attackOf(const PracticeDuel& match, const Unit& unit, int location) {
  const bool bonus = fieldAt(match, location).rules.battlefield == duel::BattlefieldPower::attackMight;
  return match.mightOf(unit) + unit.rules.raid + (bonus ? 1 : 0);
}

// The counterpart for defenders, with steadfast in place of raid and the battlefield's defence
// bonus.
int defenceOf(const PracticeDuel& match, const Unit& unit, int location) {
  const bool bonus = fieldAt(match, location).rules.battlefield == duel::BattlefieldPower::defendMight;
  return match.mightOf(unit) + unit.rules.steadfast + (bonus ? 1 : 0);
}

// Returns the first battlefield with a showdown under way, or nothing. The rest of the player
// treats this value as "there is a fight, and it is here".
std::optional<int> showdownAt(const PracticeDuel& match) {
  for (int location : {duel::kBattlefieldOffset, duel::kBattlefieldOffset + 1}) {
    if (fieldAt(match, location).showdown != duel::Showdown::none) return location;
  }
  return std::nullopt;
}

// Each target gets its one point, then the cheapest kills are paid in full; the rest goes to the last.
DuelCommand lethalFirst(const duel::PendingChoice& choice) {
  DuelCommand command;
  command.kind = ActionKind::assignDamage;
  command.choiceId = choice.choiceId;
  auto targets = choice.targets;
  // Puts the cheapest kills first. The stable sort leaves targets with equal need in the order the
  // match gave them.
  std::stable_sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  // One point per target is set aside first. With a budget of 7 and needs 2, 3 and 5, 4 points are
  // left to spread.
  std::int64_t left = choice.budget - static_cast<std::int64_t>(targets.size());
  for (const auto& [uid, need] : targets) {
    // Adds what the target still needs beyond its first point, as far as the rest allows. In that
    // example the extras are 1, 2 and 1, so the targets get 2, 3 and 2. The inner max keeps the
    // upper bound from falling below 0, which clamp does not allow.
    const std::int64_t extra = std::clamp<std::int64_t>(need - 1, 0, std::max<std::int64_t>(left, 0));
    left -= extra;
    command.assignments.emplace_back(uid, 1 + extra);
  }
  // When every target is paid in full, the surplus goes to the last one so that the whole budget
  // is used. A budget of 7 with needs 2 and 3 becomes 2 and 5.
  if (left > 0 && !command.assignments.empty()) command.assignments.back().second += left;
  return command;
}

// The target a play of `amount` damage or might should take among `options`; empty when none is useful.
std::string aim(const PracticeDuel& match, std::size_t seat, SpellEffect effect, int amount,
                const std::vector<std::string>& options, std::optional<int> only = std::nullopt) {
  const Unit* best = nullptr;
  bool bestKills = false;
  for (const auto& uid : options) {
    const Unit* unit = match.unit(uid);
    // Skips options that are not units, and units away from the fight when a location is given.
    if (!unit || (only && unit->location != *only)) continue;
    if (effect == SpellEffect::damage) {
      if (unit->controller == seat) continue;
      const bool kills = amount >= health(match, *unit);
      // A kill beats any non-kill, and between equals the higher might wins. With 3 damage against
      // undamaged enemies of might 5, 3 and 2, the choice is the one with might 3. On a full tie
      // the earlier option stays.
      if (!best || kills > bestKills || (kills == bestKills && match.mightOf(*unit) > match.mightOf(*best))) {
        best = unit;
        bestKills = kills;
      }
    } else if (unit->controller == seat) {
      // Any effect other than damage goes to this seat's strongest unit, and the amount plays no
      // part.
      if (!best || match.mightOf(*unit) > match.mightOf(*best)) best = unit;
    }
  }
  return best ? best->uid : std::string();
}

std::vector<std::string> optionIds(const std::vector<duel::ChoiceOption>& options) {
  std::vector<std::string> out;
  for (const auto& option : options) out.push_back(option.id);
  return out;
}

// Lists the targets for a ping. A veiled unit is left out until it has attacked.
std::vector<std::string> enemyUnits(const PracticeDuel& match, std::size_t seat) {
  std::vector<std::string> out;
  for (const auto& unit : match.units()) {
    if (unit.controller != seat && !(unit.rules.veil && !unit.hasAttacked)) out.push_back(unit.uid);
  }
  return out;
}

DuelCommand answerChoice(const PracticeDuel& match, std::size_t seat, const duel::PendingChoice& choice) {
  DuelCommand command;
  command.kind = ActionKind::answerChoice;
  command.choiceId = choice.choiceId;
  // The fallback when no better target is found. It needs at least one option in the choice.
  std::string picked = choice.options.front().id;
  // An intent says which card or ability the choice is for, and from it come the effect and the
  // amount used to rank the options.
  if (choice.intent) {
    SpellEffect effect = SpellEffect::damage;
    int amount = 0;
    if (choice.intent->ability) {
      amount = match.unit(choice.intent->uid)->rules.ping;
    } else {
      const auto rules = duel::rulesOf(*handCard(match, seat, choice.intent->uid)->card);
      // Gear has no spell effect to go by, so it is aimed like a might bonus and ends up on this
      // seat's strongest unit.
      effect = rules.kind == CardKind::gear ? SpellEffect::pump : rules.effect;
      amount = rules.amount;
    }
    // Looks for a target in the fight first and falls back to the whole board, since the choice
    // has to be answered either way.
    std::string target = aim(match, seat, effect, amount, optionIds(choice.options), showdownAt(match));
    if (target.empty()) target = aim(match, seat, effect, amount, optionIds(choice.options));
    if (!target.empty()) picked = target;
  }
  command.answers.push_back({choice.promptId, {picked}});
  return command;
}

// Picks a single step towards the pending payment. The remaining steps come from later calls, each
// judged on the state of the match at that time. Call it only while a payment is pending.
std::optional<DuelCommand> pay(const PracticeDuel& match, std::size_t seat, const std::vector<Offer>& offers) {
  const auto& payment = *match.pendingPayment();
  // Finds the first enabled offer of a kind that passes the test. The pointer leads into offers,
  // so it is valid only as long as that list.
  const auto first = [&](ActionKind kind, auto&& wanted) -> const Offer* {
    for (const auto& offer : offers) {
      if (offer.kind == kind && offer.enabled && wanted(offer)) return &offer;
    }
    return nullptr;
  };
  const auto any = [](const Offer&) { return true; };
  const auto inDomain = [&](const Offer& offer) {
    for (const auto& rune : match.seat(seat).runes) {
      if (rune.uid == offer.uid) return rune.domain == payment.domain;
    }
    return false;
  };
  // Completing the payment comes first, before any further resource is spent. Energy follows while
  // the pool is short: with 1 in the pool and 3 to pay, runes are used for energy until it reaches
  // 3. After that comes power, from gold, then from a rune of the payment's domain, then from any
  // rune.
  const Offer* next = first(ActionKind::payPending, any);
  if (!next && match.seat(seat).pool.energy < payment.energy) next = first(ActionKind::runeEnergy, any);
  if (!next) next = first(ActionKind::goldPower, any);
  if (!next) next = first(ActionKind::runePower, inDomain);
  if (!next) next = first(ActionKind::runePower, any);
  // Reached only when nothing above is on offer. It takes energy even though the pool already
  // holds enough.
  if (!next) next = first(ActionKind::runeEnergy, any);
  if (!next) return std::nullopt;
  return step(*next);
}

// Whether the play does something now: a unit, gear for a unit, a draw, damage to an enemy that dies (or
// any enemy in the main phase); a might bonus only for a unit in the fight under way.
bool useful(const PracticeDuel& match, std::size_t seat, const Offer& offer, std::optional<int> fight) {
  if (offer.kind == ActionKind::activateAbility) {
    const int ping = match.unit(offer.uid)->rules.ping;
    // Outside a fight any enemy that can be targeted is enough. During one, the enemy must be at
    // that battlefield, but it does not have to die.
    return !aim(match, seat, SpellEffect::damage, ping, enemyUnits(match, seat), fight).empty();
  }
  const auto rules = duel::rulesOf(*handCard(match, seat, offer.uid)->card);
  const auto options = optionIds(match.targetOptions(seat, offer.uid));
  switch (rules.kind) {
    case CardKind::unit:
      return !fight;
    case CardKind::gear:
      return !fight && std::any_of(match.units().begin(), match.units().end(),
                                   [&](const Unit& unit) { return unit.controller == seat; });
    // Other kinds of card are judged by their effect in the next switch.
    default:
      break;
  }
  switch (rules.effect) {
    case SpellEffect::damage: {
      const std::string target = aim(match, seat, SpellEffect::damage, rules.amount, options, fight);
      // During a fight the damage must kill: 2 damage against 3 health is refused there but
      // accepted in the main phase. Testing one target is enough, because aim prefers a kill
      // whenever there is one.
      return !target.empty() && (!fight || rules.amount >= health(match, *match.unit(target)));
    }
    case SpellEffect::pump:
      return fight && !aim(match, seat, SpellEffect::pump, rules.amount, options, fight).empty();
    case SpellEffect::draw:
      return !fight;
    case SpellEffect::confluence:
      return true;
    case SpellEffect::none:
      return false;
  }
  return false;
}

// Picks the most expensive useful card and turns to abilities only when no card qualifies. The
// result points into offers.
const Offer* dearestUseful(const PracticeDuel& match, std::size_t seat, const std::vector<Offer>& offers,
                           std::optional<int> fight) {
  const Offer* best = nullptr;
  // Starts below zero so that a free card can be chosen. Of two cards with the same cost, the
  // earlier offer is kept.
  int bestCost = -1;
  for (const auto& offer : offers) {
    if (!offer.enabled || offer.kind != ActionKind::playCard) continue;
    const int cost = costOf(duel::rulesOf(*handCard(match, seat, offer.uid)->card));
    if (cost > bestCost && useful(match, seat, offer, fight)) {
      best = &offer;
      bestCost = cost;
    }
  }
  if (best) return best;
  for (const auto& offer : offers) {
    if (offer.enabled && offer.kind == ActionKind::activateAbility && useful(match, seat, offer, fight)) return &offer;
  }
  return nullptr;
}

// Looks for a standard move out of the base: take a battlefield without enemies, or attack one
// where the numbers favour this seat. The battlefields are tried in order and the first that fits
// is used.
std::optional<DuelCommand> contest(const PracticeDuel& match, std::size_t seat) {
  std::vector<const Unit*> ready;
  for (const auto& unit : match.units()) {
    // Keeps pointers to the match's own units, which stay valid because the match is not changed
    // while the move is worked out.
    if (unit.controller == seat && unit.readied && unit.location == duel::baseOf(seat)) ready.push_back(&unit);
  }
  if (ready.empty()) return std::nullopt;
  for (int location : {duel::kBattlefieldOffset, duel::kBattlefieldOffset + 1}) {
    int enemyHealth = 0, enemyBlow = 0, enemies = 0;
    for (const auto& unit : match.units()) {
      if (unit.controller == seat || unit.location != location) continue;
      enemyHealth += health(match, unit);
      enemyBlow += defenceOf(match, unit, location);
      ++enemies;
    }
    DuelCommand move = windowed(match, ActionKind::standardMove);
    move.destination = location;
    if (enemies == 0) {
      // A battlefield this seat already controls gains nothing from another unit.
      if (fieldAt(match, location).controller == seat) continue;
      // With no enemy there, one unit is enough, so the weakest goes and the stronger ones stay
      // ready.
      const auto weakest = std::min_element(ready.begin(), ready.end(), [&](const Unit* a, const Unit* b) {
        return match.mightOf(*a) < match.mightOf(*b);
      });
      move.uids = {(*weakest)->uid};
      return move;
    }
    int blow = 0, ownHealth = 0;
    for (const Unit* unit : ready) {
      blow += attackOf(match, *unit, location);
      ownHealth += health(match, *unit);
      move.uids.push_back(unit->uid);
    }
    // All ready units go together, and only if they can kill every defender without all dying.
    // Take two units of might 3, no bonuses or damage: against one defender of might 4, 6 >= 4 and
    // 4 < 6, so they attack. Against might 6 they stay, since 6 < 6 fails.
    if (blow >= enemyHealth && enemyBlow < ownHealth) return move;
  }
  return std::nullopt;
}

}  // namespace

// Gives one command per call, or nothing when the seat has nothing to do. The order of the checks
// matters: setup, an own choice and a payment are settled before any new play is considered.
std::optional<DuelCommand> greedyCommand(const PracticeDuel& match, std::size_t seat) {
  const auto offers = match.offersFor(seat);
  if (std::none_of(offers.begin(), offers.end(), [](const Offer& offer) { return offer.enabled; })) {
    return std::nullopt;
  }
  if (match.inSetup()) {
    DuelCommand keep;
    // A mulligan command that names no cards keeps the whole hand.
    keep.kind = ActionKind::mulligan;
    return keep;
  }
  // A choice that belongs to the other seat is passed over.
  if (const auto& choice = match.pendingChoice(); choice && choice->owner == seat) {
    if (choice->kind == duel::ChoiceKind::combatAllocation) return lethalFirst(*choice);
    return answerChoice(match, seat, *choice);
  }
  if (match.pendingPayment()) return pay(match, seat, offers);
  // An enabled offer to end the turn is taken as the sign of this seat's main phase.
  const bool mainPhase = std::any_of(offers.begin(), offers.end(), [](const Offer& offer) {
    return offer.enabled && offer.kind == ActionKind::endTurn;
  });
  if (mainPhase) {
    // Cards and abilities come before movement, and the turn ends only when neither is worth
    // doing.
    if (const Offer* card = dearestUseful(match, seat, offers, std::nullopt)) return play(match, *card);
    if (auto move = contest(match, seat)) return move;
    return windowed(match, ActionKind::endTurn);
  }
  const auto fight = showdownAt(match);
  // Plays into a fight only while the chain is empty. Once something is on it, this player passes
  // and lets it resolve.
  if (fight && match.chain().empty()) {
    if (const Offer* trick = dearestUseful(match, seat, offers, fight)) return play(match, *trick);
  }
  for (const auto& offer : offers) {
    // The pass takes its kind from the offer, because the same code gives up either focus or
    // priority.
    if (offer.enabled && (offer.kind == ActionKind::passFocus || offer.kind == ActionKind::passPriority)) {
      return windowed(match, offer.kind);
    }
  }
  return std::nullopt;
}

}  // namespace lumenfall::bench
