// The practice opponent's quick judgement: removal that kills, then the dearest card it can pay for, then
// conquests, attacks it wins and defence of what it holds; in a showdown, the spell that turns the fight.
#include "server/opponent/duel_policy.h"

#include <algorithm>
#include <limits>

#include "server/opponent/duel_fight.h"

namespace lumenfall::server::opponent {
namespace {

using duel::ActionKind;
using duel::CardKind;
using duel::DuelCommand;
using duel::Offer;
using duel::PracticeDuel;
using duel::SpellEffect;
using duel::Unit;

constexpr double kNotWorthIt = -std::numeric_limits<double>::infinity();

DuelCommand windowed(const PracticeDuel& match, ActionKind kind) {
  DuelCommand command;
  command.kind = kind;
  command.windowId = match.windowId();
  return command;
}

DuelCommand playOf(const PracticeDuel& match, const Offer& offer) {
  DuelCommand command = windowed(match, offer.kind);
  command.uid = offer.uid;
  if (offer.kind == ActionKind::activateAbility) command.abilityId = "ping";
  return command;
}

DuelCommand moveOf(const PracticeDuel& match, int destination, std::vector<std::string> units) {
  DuelCommand command = windowed(match, ActionKind::standardMove);
  command.destination = destination;
  command.uids = std::move(units);
  return command;
}

const duel::Card* handCard(const PracticeDuel& match, std::size_t seat, const std::string& uid) {
  for (const auto& card : match.seat(seat).hand) {
    if (card.uid == uid) return &card;
  }
  return nullptr;
}

int costOf(const duel::CardRules& rules) {
  return rules.energy + rules.power;
}

std::optional<int> showdownLocation(const PracticeDuel& match) {
  for (std::size_t i = 0; i < 2; ++i) {
    if (match.battlefields()[i].showdown != duel::Showdown::none) return duel::kBattlefieldOffset + static_cast<int>(i);
  }
  return std::nullopt;
}

std::vector<const Unit*> readiedAtBase(const PracticeDuel& match, std::size_t seat) {
  std::vector<const Unit*> out;
  for (const auto& unit : match.units()) {
    if (unit.controller == seat && unit.readied && unit.location == duel::baseOf(seat)) out.push_back(&unit);
  }
  return out;
}

// What a spell or ability does to one target, as the fight at the target's battlefield would feel it.
struct Effect {
  SpellEffect kind = SpellEffect::none;
  int amount = 0;
};

std::optional<Effect> effectOf(const PracticeDuel& match, std::size_t seat, const duel::PlayIntent& intent) {
  if (intent.ability) {
    const Unit* source = match.unit(intent.uid);
    if (!source) return std::nullopt;
    return Effect{SpellEffect::damage, source->rules.ping};
  }
  const duel::Card* card = handCard(match, seat, intent.uid);
  if (!card) return std::nullopt;
  const auto rules = duel::rulesOf(*card->card);
  return Effect{rules.effect, rules.amount};
}

// How much better the seat fares in the fight under way at `location` with the effect on `target`.
double fightGain(const PracticeDuel& match, std::size_t seat, int location, const std::string& target,
                 const Effect& effect) {
  const auto& field = match.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)];
  if (!field.contesting) return 0;
  Fight fight = fightAt(match, location, *field.contesting, {});
  const double before = fightValue(resolveFight(fight), seat == *field.contesting);
  for (auto* side : {&fight.attackers, &fight.defenders}) {
    for (auto it = side->begin(); it != side->end(); ++it) {
      if (it->uid != target) continue;
      if (effect.kind == SpellEffect::damage) {
        it->health -= effect.amount;
        if (it->health <= 0) side->erase(it);
      } else if (effect.kind == SpellEffect::pump) {
        it->health += effect.amount;
        it->strike += effect.amount;
      }
      break;
    }
  }
  return fightValue(resolveFight(fight), seat == *field.contesting) - before;
}

// How much a target is worth for a play; kNotWorthIt for a target the seat should not pick.
double targetScore(const PracticeDuel& match, std::size_t seat, const duel::PlayIntent& intent,
                   const std::string& target) {
  const Unit* aimed = match.unit(target);
  const auto effect = effectOf(match, seat, intent);
  if (!aimed || !effect) return kNotWorthIt;
  const bool friendly = aimed->controller == seat;
  const auto fight = showdownLocation(match);
  const bool inFight = fight && aimed->location == *fight;
  if (!intent.ability && duel::rulesOf(*handCard(match, seat, intent.uid)->card).kind == CardKind::gear) {
    if (!friendly) return kNotWorthIt;
    return unitValue(match, *aimed) + (duel::isBattlefield(aimed->location) ? 2.0 : 0.0);
  }
  if (effect->kind == SpellEffect::damage) {
    if (friendly) return kNotWorthIt;
    if (inFight) return fightGain(match, seat, *fight, target, *effect);
    if (effect->amount < remainingHealth(match, *aimed)) return 0.1 * effect->amount;
    return unitValue(match, *aimed);
  }
  if (effect->kind == SpellEffect::pump) {
    if (!friendly || !inFight) return kNotWorthIt;
    return fightGain(match, seat, *fight, target, *effect);
  }
  return kNotWorthIt;
}

struct Aim {
  std::string target;
  double score = kNotWorthIt;
};

Aim bestAim(const PracticeDuel& match, std::size_t seat, const duel::PlayIntent& intent,
            const std::vector<std::string>& targets) {
  Aim best;
  for (const auto& target : targets) {
    const double score = targetScore(match, seat, intent, target);
    if (best.target.empty() || score > best.score) best = {target, score};
  }
  return best;
}

// The targets a play may take: the engine's payable options for a hand card; for an ability, enemy units
// not hidden by their veil.
std::vector<std::string> targetsOf(const PracticeDuel& match, std::size_t seat, const duel::PlayIntent& intent) {
  std::vector<std::string> out;
  if (intent.ability) {
    for (const auto& unit : match.units()) {
      if (unit.controller != seat && !(unit.rules.veil && !unit.hasAttacked)) out.push_back(unit.uid);
    }
    return out;
  }
  for (const auto& option : match.targetOptions(seat, intent.uid)) out.push_back(option.id);
  return out;
}

// The play among the offers whose best target is worth at least `threshold`.
const Offer* bestAimedPlay(const PracticeDuel& match, std::size_t seat, const std::vector<Offer>& offers,
                           double threshold) {
  const Offer* best = nullptr;
  double bestScore = threshold;
  for (const auto& offer : offers) {
    if (!offer.enabled || (offer.kind != ActionKind::playCard && offer.kind != ActionKind::activateAbility)) continue;
    const duel::PlayIntent intent{seat, offer.uid, offer.kind == ActionKind::activateAbility, std::nullopt};
    double score = kNotWorthIt;
    if (intent.ability) {
      score = bestAim(match, seat, intent, targetsOf(match, seat, intent)).score;
    } else {
      const auto rules = duel::rulesOf(*handCard(match, seat, offer.uid)->card);
      if (rules.effect != SpellEffect::damage && rules.effect != SpellEffect::pump) continue;
      // A cheaper spell that does the same is kept for later.
      score = bestAim(match, seat, intent, targetsOf(match, seat, intent)).score - 0.1 * costOf(rules);
    }
    if (score > bestScore) {
      best = &offer;
      bestScore = score;
    }
  }
  return best;
}

// The dearest card worth playing now: units first, then gear for a unit, then cards that draw.
const Offer* bestDevelopment(const PracticeDuel& match, std::size_t seat, const std::vector<Offer>& offers) {
  const Offer* best = nullptr;
  int bestRank = -1;
  const bool hasUnit = std::any_of(match.units().begin(), match.units().end(),
                                   [&](const Unit& unit) { return unit.controller == seat; });
  for (const auto& offer : offers) {
    if (!offer.enabled || offer.kind != ActionKind::playCard) continue;
    const auto rules = duel::rulesOf(*handCard(match, seat, offer.uid)->card);
    int group = 0;
    if (rules.kind == CardKind::unit) {
      group = 3;
    } else if (rules.kind == CardKind::gear && hasUnit) {
      group = 2;
    } else if (rules.effect == SpellEffect::draw || rules.effect == SpellEffect::confluence) {
      group = 1;
    } else {
      continue;
    }
    const int rank = group * 100 + costOf(rules);
    if (rank > bestRank) {
      best = &offer;
      bestRank = rank;
    }
  }
  return best;
}

// The smallest group of readied base units, strongest first, that wins the fight at `location`.
std::optional<std::vector<std::string>> winningAttack(const PracticeDuel& match, std::size_t seat, int location,
                                                      std::vector<const Unit*> ready) {
  std::sort(ready.begin(), ready.end(), [&](const Unit* a, const Unit* b) {
    return attackMight(match, *a, location) > attackMight(match, *b, location);
  });
  std::vector<std::string> group;
  for (const Unit* unit : ready) {
    group.push_back(unit->uid);
    const FightResult result = resolveFight(fightAt(match, location, seat, group));
    if (result.attackersLeft && !result.defendersLeft) return group;
  }
  return std::nullopt;
}

// Units the other seat could send against `location` next turn: everything at its base.
bool heldAgainstNextTurn(const PracticeDuel& match, std::size_t seat, int location,
                         const std::vector<std::string>& extraDefenders) {
  const std::size_t other = 1 - seat;
  Fight fight;
  for (const auto& unit : match.units()) {
    if (unit.controller == other && unit.location == duel::baseOf(other)) {
      fight.attackers.push_back(fighterOf(match, unit, attackMight(match, unit, location)));
    } else if (unit.controller == seat &&
               (unit.location == location ||
                std::find(extraDefenders.begin(), extraDefenders.end(), unit.uid) != extraDefenders.end())) {
      fight.defenders.push_back(fighterOf(match, unit, defendMight(match, unit, location)));
    }
  }
  if (fight.attackers.empty()) return true;
  const FightResult result = resolveFight(fight);
  return !(result.attackersLeft && !result.defendersLeft);
}

std::optional<DuelCommand> plannedMove(const PracticeDuel& match, std::size_t seat) {
  const auto ready = readiedAtBase(match, seat);
  if (ready.empty()) return std::nullopt;
  const std::size_t other = 1 - seat;
  for (int location : {duel::kBattlefieldOffset, duel::kBattlefieldOffset + 1}) {
    const auto& field = match.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)];
    const bool enemies = std::any_of(match.units().begin(), match.units().end(), [&](const Unit& unit) {
      return unit.controller == other && unit.location == location;
    });
    if (!enemies && field.controller != seat) {
      // An empty field is a point now and more while held: take it with the weakest unit that holds it.
      std::vector<const Unit*> byValue = ready;
      std::sort(byValue.begin(), byValue.end(),
                [&](const Unit* a, const Unit* b) { return unitValue(match, *a) < unitValue(match, *b); });
      for (const Unit* unit : byValue) {
        if (heldAgainstNextTurn(match, seat, location, {unit->uid})) return moveOf(match, location, {unit->uid});
      }
      return moveOf(match, location, {byValue.front()->uid});
    }
    if (enemies) {
      if (auto group = winningAttack(match, seat, location, ready)) return moveOf(match, location, std::move(*group));
    }
  }
  // A field the seat holds is worth defending when the units now at home can keep it.
  for (int location : {duel::kBattlefieldOffset, duel::kBattlefieldOffset + 1}) {
    const auto& field = match.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)];
    if (field.controller != seat || heldAgainstNextTurn(match, seat, location, {})) continue;
    std::vector<std::string> group;
    for (const Unit* unit : ready) {
      group.push_back(unit->uid);
      if (heldAgainstNextTurn(match, seat, location, group)) return moveOf(match, location, std::move(group));
    }
  }
  return std::nullopt;
}

std::optional<DuelCommand> mainCommand(const PracticeDuel& match, std::size_t seat, const std::vector<Offer>& offers) {
  // Outside a fight a spell is spent only on a unit of three might or more; a smaller one is left to
  // combat, where it dies anyway.
  if (const Offer* removal = bestAimedPlay(match, seat, offers, 4.5)) return playOf(match, *removal);
  if (const Offer* card = bestDevelopment(match, seat, offers)) return playOf(match, *card);
  if (auto move = plannedMove(match, seat)) return move;
  return windowed(match, ActionKind::endTurn);
}

std::optional<DuelCommand> fastCommand(const PracticeDuel& match, std::size_t seat, const std::vector<Offer>& offers) {
  const Offer* pass = nullptr;
  for (const auto& offer : offers) {
    if (offer.enabled && (offer.kind == ActionKind::passFocus || offer.kind == ActionKind::passPriority)) pass = &offer;
  }
  // Only a fight is worth a spell out of turn; on a chain the seat lets things resolve.
  if (match.chain().empty() && showdownLocation(match)) {
    if (const Offer* trick = bestAimedPlay(match, seat, offers, 1.5)) return playOf(match, *trick);
  }
  if (pass) return windowed(match, pass->kind);
  return std::nullopt;
}

DuelCommand answerOf(const duel::PendingChoice& choice, const std::string& optionId) {
  DuelCommand command;
  command.kind = ActionKind::answerChoice;
  command.choiceId = choice.choiceId;
  command.answers.push_back({choice.promptId, {optionId}});
  return command;
}

// The card named in a look at the top of the deck, as its label shows it to the seat.
const DemoCard* namedInLabel(const std::string& label) {
  for (const auto& card : DemoCatalog::instance().cards()) {
    const std::string name = "「" + duel::cardName(card) + "」";
    if (label.size() >= name.size() && label.compare(label.size() - name.size(), name.size(), name) == 0) return &card;
  }
  return nullptr;
}

DuelCommand answerChoice(const PracticeDuel& match, std::size_t seat, const duel::PendingChoice& choice) {
  if (choice.intent) {
    std::vector<std::string> targets;
    for (const auto& option : choice.options) targets.push_back(option.id);
    const Aim aim = bestAim(match, seat, *choice.intent, targets);
    return answerOf(choice, aim.target.empty() ? choice.options.front().id : aim.target);
  }
  // A look at the top card: keep it when it can be played within a turn or two.
  const DemoCard* top = choice.options.empty() ? nullptr : namedInLabel(choice.options.front().label);
  const auto& keep = choice.options.front().id;
  if (!top || choice.options.size() < 2) return answerOf(choice, keep);
  const auto rules = duel::rulesOf(*top);
  const bool soon = rules.energy <= static_cast<int>(match.seat(seat).runes.size()) + duel::kRunesPerChannel;
  return answerOf(choice, soon ? keep : choice.options[1].id);
}

const Offer* enabledOffer(const std::vector<Offer>& offers, ActionKind kind, const std::string& uid = {}) {
  for (const auto& offer : offers) {
    if (offer.kind == kind && offer.enabled && (uid.empty() || offer.uid == uid)) return &offer;
  }
  return nullptr;
}

DuelCommand resourceStep(const Offer& offer) {
  DuelCommand command;
  command.kind = offer.kind;
  command.uid = offer.uid;
  if (offer.kind == ActionKind::payPending) command.paymentId = offer.uid;
  return command;
}

}  // namespace

DuelCommand lethalFirstAllocation(const PracticeDuel& match, const duel::PendingChoice& choice) {
  DuelCommand command;
  command.kind = ActionKind::assignDamage;
  command.choiceId = choice.choiceId;
  std::vector<Fighter> targets;
  for (const auto& [uid, need] : choice.targets) {
    const Unit* unit = match.unit(uid);
    targets.push_back({uid, need, 0, unit ? unitValue(match, *unit) : 1.0});
  }
  const std::vector<bool> killed = bestKills(choice.budget, targets);
  std::int64_t left = choice.budget;
  std::optional<std::size_t> spare;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::int64_t amount = killed[i] ? targets[i].health : 1;
    command.assignments.emplace_back(targets[i].uid, amount);
    left -= amount;
    if (!killed[i] && (!spare || targets[i].value > targets[*spare].value)) spare = i;
  }
  if (left > 0 && !command.assignments.empty()) command.assignments[spare.value_or(0)].second += left;
  return command;
}

std::optional<DuelCommand> paymentStep(const PracticeDuel& match, std::size_t seat) {
  const auto& payment = match.pendingPayment();
  if (!payment || payment->payer != seat) return std::nullopt;
  const auto offers = match.offersFor(seat);
  if (const Offer* pay = enabledOffer(offers, ActionKind::payPending)) return resourceStep(*pay);
  const auto& state = match.seat(seat);
  const auto& pool = state.pool;
  const std::int64_t powerMissing =
      std::max<std::int64_t>(0, payment->power - pool.power[payment->domain] - pool.power[duel::kAnyPower]);
  // Runes whose uid is offered for a step, the cost's domain first when the power is still missing.
  const auto pick = [&](ActionKind kind, auto&& wanted) -> const Offer* {
    for (const auto& rune : state.runes) {
      if (!wanted(rune)) continue;
      if (const Offer* offer = enabledOffer(offers, kind, rune.uid)) return offer;
    }
    return nullptr;
  };
  const auto inDomain = [&](const duel::Rune& rune) { return rune.domain == payment->domain; };
  const auto anyRune = [](const duel::Rune&) { return true; };
  if (pool.energy < payment->energy) {
    // Without gold, a rune of the domain exhausted for energy can still be recycled for the power.
    std::int64_t spentInDomain = enabledOffer(offers, ActionKind::goldPower) ? powerMissing : 0;
    for (const auto& rune : state.runes) spentInDomain += !rune.readied && inDomain(rune) ? 1 : 0;
    const Offer* step = nullptr;
    if (powerMissing > spentInDomain) step = pick(ActionKind::runeEnergy, inDomain);
    if (!step) step = pick(ActionKind::runeEnergy, [&](const duel::Rune& rune) { return !inDomain(rune); });
    if (!step) step = pick(ActionKind::runeEnergy, anyRune);
    if (step) return resourceStep(*step);
  }
  if (powerMissing > 0) {
    // Gold is good for nothing else; a recycled rune is gone for several turns, a readied one also takes
    // its energy along.
    const Offer* step = enabledOffer(offers, ActionKind::goldPower);
    if (!step)
      step = pick(ActionKind::runePower, [&](const duel::Rune& rune) { return inDomain(rune) && !rune.readied; });
    if (!step) step = pick(ActionKind::runePower, inDomain);
    if (step) return resourceStep(*step);
  }
  // Whatever the engine still offers keeps the cost payable.
  for (ActionKind kind : {ActionKind::runeEnergy, ActionKind::goldPower, ActionKind::runePower}) {
    if (const Offer* offer = enabledOffer(offers, kind)) return resourceStep(*offer);
  }
  return std::nullopt;
}

std::vector<std::string> mulliganPicks(const PracticeDuel& match, std::size_t seat) {
  // Two runes come each turn, so a card above four energy waits at least two turns in hand.
  constexpr int kDearFromEnergy = 5;
  std::vector<const duel::Card*> dear;
  for (const auto& card : match.seat(seat).hand) {
    if (duel::rulesOf(*card.card).energy >= kDearFromEnergy) dear.push_back(&card);
  }
  std::sort(dear.begin(), dear.end(), [](const duel::Card* a, const duel::Card* b) {
    return costOf(duel::rulesOf(*a->card)) > costOf(duel::rulesOf(*b->card));
  });
  std::vector<std::string> out;
  for (const auto* card : dear) {
    if (out.size() < duel::kMaxMulligan) out.push_back(card->uid);
  }
  return out;
}

std::optional<DuelCommand> policyCommand(const PracticeDuel& match, std::size_t seat) {
  const auto offers = match.offersFor(seat);
  if (std::none_of(offers.begin(), offers.end(), [](const Offer& offer) { return offer.enabled; })) {
    return std::nullopt;
  }
  if (match.inSetup()) {
    DuelCommand command;
    command.kind = ActionKind::mulligan;
    command.uids = mulliganPicks(match, seat);
    return command;
  }
  if (const auto& choice = match.pendingChoice(); choice && choice->owner == seat) {
    if (choice->kind == duel::ChoiceKind::combatAllocation) return lethalFirstAllocation(match, *choice);
    return answerChoice(match, seat, *choice);
  }
  if (match.pendingPayment()) return paymentStep(match, seat);
  if (enabledOffer(offers, ActionKind::endTurn)) return mainCommand(match, seat, offers);
  return fastCommand(match, seat, offers);
}

}  // namespace lumenfall::server::opponent
