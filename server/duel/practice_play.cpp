// Playing cards and abilities: targets, costs, the pending payment, the chain and what resolves.
#include <algorithm>

#include "server/duel/practice_duel.h"

namespace lumenfall::server::duel {
namespace {

// The counts overlap: a readied rune of the domain is counted in both readied and readiedInDomain,
// because it can pay one energy and one power. Do not add the two together as if they were
// separate runes.
struct Sources {
  std::int64_t readied = 0;  // runes that can still give energy or power
  std::int64_t readiedInDomain = 0;
  std::int64_t spentInDomain = 0;  // exhausted runes of the domain: power only
  std::int64_t gold = 0;
};

// Whether the pool plus what the runes and tokens can still give covers the cost. A readied rune of the
// domain gives both: exhausted for energy first, then recycled for power.
bool coverable(const Pool& pool, const Sources& sources, std::int64_t energy, std::int64_t power, int domain) {
  // Energy and power are checked separately, which is right only because one rune can serve both.
  // With an empty pool, a cost of 2 energy and 1 power is covered by two readied runes if one is
  // of the domain: 2 <= 2 and 1 <= 1. Surplus in the pool counts as nothing missing, not as credit
  // for the other part.
  const std::int64_t energyMissing = std::max<std::int64_t>(0, energy - pool.energy);
  const std::int64_t powerMissing = std::max<std::int64_t>(0, power - pool.power[domain] - pool.power[kAnyPower]);
  return energyMissing <= sources.readied &&
         powerMissing <= sources.spentInDomain + sources.readiedInDomain + sources.gold;
}

Sources sourcesOf(const Seat& seat, int domain) {
  Sources out;
  for (const auto& rune : seat.runes) {
    if (rune.readied) {
      ++out.readied;
      if (rune.domain == domain) ++out.readiedInDomain;
    } else if (rune.domain == domain) {
      ++out.spentInDomain;
    }
  }
  for (const auto& token : seat.gold) out.gold += token.readied ? 1 : 0;
  return out;
}

}  // namespace

PracticeDuel::Cost PracticeDuel::costOf(std::size_t seatIndex, const DemoCard& card,
                                        const std::optional<std::string>& target) const {
  const CardRules rules = rulesOf(card);
  const Seat& seat = seats_[seatIndex];
  // A negative domain becomes 0, since the domain is later used as an index into the pool's power.
  Cost cost{rules.energy, rules.power, std::max(0, rules.domain)};
  if (rules.kind == CardKind::spell) {
    // This discount stops at 1, while the battlefield discount below goes down to 0. A spell of 2
    // energy costs 1 after the legend and 0 after one such battlefield; a spell of 1 skips the
    // legend's step and still reaches 0.
    if (seat.legend && rulesOf(*seat.legend).legend == LegendPower::spellDiscount && cost.energy > 1) --cost.energy;
    for (const auto& field : battlefields_) {
      if (field.controller == seatIndex && field.rules.battlefield == BattlefieldPower::spellDiscount &&
          !seat.discountedSpellThisTurn && cost.energy > 0) {
        --cost.energy;
      }
    }
    const Unit* aimed = target ? unit(*target) : nullptr;
    // Ward is added after the discounts, so a spell brought down to 0 still costs 1 when aimed at
    // a warded unit. This is why a cost is only final once the target is known.
    if (aimed && aimed->rules.ward) ++cost.energy;
  }
  if (rules.kind == CardKind::gear) {
    for (const auto& gear : gears_) {
      if (gear.controller == seatIndex && gear.rules.gearDiscount && cost.energy > 0) --cost.energy;
    }
  }
  return cost;
}

bool PracticeDuel::canPay(std::size_t seatIndex, const Cost& cost) const {
  const Seat& seat = seats_[seatIndex];
  return coverable(seat.pool, sourcesOf(seat, cost.domain), cost.energy, cost.power, cost.domain);
}

bool PracticeDuel::poolCovers(std::size_t seatIndex, const Cost& cost) const {
  // Only what is already in the pool counts here; canPay also counts what runes and gold could
  // still give.
  const Pool& pool = seats_[seatIndex].pool;
  return pool.energy >= cost.energy && pool.power[cost.domain] + pool.power[kAnyPower] >= cost.power;
}

// Whether paying with one more source (a rune for energy or power, or a gold token) still leaves the
// pending cost payable; the table offers only such steps, so a player can never pay themselves stuck.
bool paymentStaysPossible(const Seat& seat, const PendingPayment& payment, ActionKind kind, const std::string& uid) {
  // The step is tried on a copy of the seat and the whole cost is then checked again. Take a cost
  // of 1 energy and 1 power, an empty pool and one readied rune of the domain: energy first leaves
  // the rune spent but still good for power, so it is allowed; power first removes the rune with
  // the energy unpaid, so it is refused.
  Seat after = seat;
  if (kind == ActionKind::goldPower) {
    std::erase_if(after.gold, [&](const GoldToken& g) { return g.uid == uid; });
    after.pool.power[kAnyPower] += 1;
  } else {
    const auto it = std::find_if(after.runes.begin(), after.runes.end(), [&](const Rune& r) { return r.uid == uid; });
    if (it == after.runes.end()) return false;
    if (kind == ActionKind::runeEnergy) {
      it->readied = false;
      after.pool.energy += 1;
    } else {
      after.pool.power[it->domain] += 1;
      after.runes.erase(it);
    }
  }
  return coverable(after.pool, sourcesOf(after, payment.domain), payment.energy, payment.power, payment.domain);
}

std::vector<std::string> PracticeDuel::targetsFor(const PlayIntent& intent) const {
  std::vector<std::string> out;
  const DemoCard* card = nullptr;
  CardRules rules;
  // Rules come from the unit on the board for an ability and from the card in hand otherwise. If
  // the uid is found in neither place, the list stays empty.
  if (intent.ability) {
    const Unit* source = unit(intent.uid);
    if (!source) return out;
    rules = source->rules;
  } else {
    const auto& hand = seats_[intent.seat].hand;
    const auto it = std::find_if(hand.begin(), hand.end(), [&](const Card& c) { return c.uid == intent.uid; });
    if (it == hand.end()) return out;
    card = it->card;
    rules = rulesOf(*card);
  }
  for (const auto& u : units_) {
    const bool friendly = u.controller == intent.seat;
    // A veiled unit cannot be aimed at by spells or abilities until it has attacked.
    const bool hiddenByVeil = u.rules.veil && !u.hasAttacked;
    if (intent.ability) {
      // Abilities aim at enemy units only, and gear at friendly ones. Damage spells may hit either
      // side, and veil also hides a unit from its own side's spells; gear alone ignores it.
      if (!friendly && !hiddenByVeil) out.push_back(u.uid);
    } else if (rules.kind == CardKind::gear) {
      if (friendly) out.push_back(u.uid);
    } else if (rules.effect == SpellEffect::damage) {
      if (!hiddenByVeil) out.push_back(u.uid);
    } else if (rules.effect == SpellEffect::pump) {
      if (friendly && !hiddenByVeil) out.push_back(u.uid);
    }
  }
  return out;
}

bool needsTarget(const CardRules& rules, bool ability) {
  // Gear is left out because it can also be played without a host. Callers that want to offer
  // hosts test for gear themselves.
  return ability || rules.effect == SpellEffect::damage || rules.effect == SpellEffect::pump;
}

std::vector<ChoiceOption> PracticeDuel::optionsFor(const PlayIntent& intent, const DemoCard* card) const {
  std::vector<ChoiceOption> out;
  for (const auto& uid : targetsFor(intent)) {
    // Cost depends on the target, so each one is priced on its own: a warded unit may be too dear
    // while the others remain on offer. An ability passes no card and skips this check.
    if (card && !canPay(intent.seat, costOf(intent.seat, *card, uid))) continue;
    const Unit* target = unit(uid);
    const std::string side = target->controller == intent.seat ? "友方" : "敌方";
    out.push_back({uid, side + "「" + cardName(*target->card) + "」"});
  }
  return out;
}

std::vector<ChoiceOption> PracticeDuel::targetOptions(std::size_t seatIndex, const std::string& uid) const {
  const auto& hand = seats_[seatIndex].hand;
  const auto it = std::find_if(hand.begin(), hand.end(), [&](const Card& c) { return c.uid == uid; });
  if (it == hand.end()) return {};
  const CardRules rules = rulesOf(*it->card);
  if (!needsTarget(rules, false) && rules.kind != CardKind::gear) return {};
  return optionsFor({seatIndex, uid, false, std::nullopt}, it->card);
}

bool PracticeDuel::affordableWithSomeTarget(const PlayIntent& intent, const DemoCard& card) const {
  const CardRules rules = rulesOf(card);
  // Gear takes this branch too and is priced without a target. A spell that needs a target but has
  // none falls through to false.
  if (!needsTarget(rules, false)) return canPay(intent.seat, costOf(intent.seat, card, std::nullopt));
  for (const auto& target : targetsFor(intent)) {
    if (canPay(intent.seat, costOf(intent.seat, card, target))) return true;
  }
  return false;
}

// Starts a play by either storing a target choice, which applyAnswer later continues, or going
// straight to afterTarget. The uid must already be known to name a card in the seat's hand, or a
// unit for an ability, since the lookups are used unchecked. Nothing leaves the hand yet.
void PracticeDuel::beginPlay(PlayIntent intent) {
  const std::vector<std::string> targets = targetsFor(intent);
  const DemoCard* card = nullptr;
  if (!intent.ability) {
    const auto& hand = seats_[intent.seat].hand;
    card = std::find_if(hand.begin(), hand.end(), [&](const Card& c) { return c.uid == intent.uid; })->card;
  }
  const CardRules rules = card ? rulesOf(*card) : unit(intent.uid)->rules;
  const bool gear = rules.kind == CardKind::gear;
  if ((needsTarget(rules, intent.ability) || gear) && !targets.empty()) {
    PendingChoice choice;
    choice.choiceId = newUid("choice-");
    choice.kind = ChoiceKind::playChoices;
    choice.owner = intent.seat;
    choice.promptId = "target";
    choice.promptKind = "target";
    choice.options = optionsFor(intent, card);
    choice.intent = intent;
    choice_ = std::move(choice);
    return;
  }
  afterTarget(std::move(intent));
}

void PracticeDuel::afterTarget(PlayIntent intent) {
  if (intent.ability) {
    Unit* source = unitMut(intent.uid);
    // Exhausting the source is the whole price of an ability, so it goes on the chain without a
    // pending payment. The item's cardUid stays empty, and resolveTop relies on that to put no
    // card in the trash.
    source->readied = false;
    ChainItem item;
    item.itemId = newUid("chain-");
    item.controller = intent.seat;
    item.card = source->card;
    item.effect = SpellEffect::damage;
    item.amount = source->rules.ping;
    item.ping = true;
    item.target = intent.target;
    emit("ability-activated", intent.seat, source->card->id, source->uid);
    chain_.push_back(std::move(item));
    // Seats are 0 and 1, so this hands priority to the other one. The pass count restarts because
    // both must pass again after anything new joins the chain.
    priority_ = 1 - intent.seat;
    passes_ = 0;
    return;
  }
  const auto& hand = seats_[intent.seat].hand;
  const DemoCard& card =
      *std::find_if(hand.begin(), hand.end(), [&](const Card& c) { return c.uid == intent.uid; })->card;
  const Cost cost = costOf(intent.seat, card, intent.target);
  if (cost.energy == 0 && cost.power == 0) {
    completePlay(intent);
    return;
  }
  // The cost is fixed here, with the target known, and the intent travels with it so that the play
  // can be completed after payment. Values in braces are evaluated from left to right, so
  // intent.seat is read before the intent is moved from.
  payment_ = PendingPayment{newUid("pay-"), intent.seat, cost.energy, cost.power, cost.domain, std::move(intent)};
}

void PracticeDuel::completePlay(const PlayIntent& intent) {
  Seat& seat = seats_[intent.seat];
  const auto it = std::find_if(seat.hand.begin(), seat.hand.end(), [&](const Card& c) { return c.uid == intent.uid; });
  // The card is copied before the erase, which makes the iterator invalid.
  const Card card = *it;
  seat.hand.erase(it);
  const CardRules rules = rulesOf(*card.card);
  emit("card-played", intent.seat, card.card->id, card.uid);
  if (rules.kind == CardKind::gear) {
    // Gear with no target, or whose target is no longer found, enters unattached at its seat's
    // base. Gear never uses the chain.
    const Unit* host = intent.target ? unit(*intent.target) : nullptr;
    gears_.push_back({card.uid, card.card, rules, intent.seat, host ? host->location : baseOf(intent.seat), true,
                      host ? std::optional<std::string>(host->uid) : std::nullopt});
    if (host) emit("object-attached", intent.seat, card.card->id, card.uid);
    if (seat.legend && rulesOf(*seat.legend).legend == LegendPower::gearDraw && !seat.gearDrawUsed) {
      seat.gearDrawUsed = true;
      draw(intent.seat, 1);
    }
    return;
  }
  if (rules.kind == CardKind::spell) {
    for (const auto& field : battlefields_) {
      if (field.controller == intent.seat && field.rules.battlefield == BattlefieldPower::spellDiscount) {
        // The discount is used up when a spell is really played, not in costOf, which also runs
        // just to price offers. The flag is set whatever the spell cost.
        seat.discountedSpellThisTurn = true;
      }
    }
    ChainItem item;
    item.itemId = newUid("chain-");
    item.controller = intent.seat;
    item.card = card.card;
    item.cardUid = card.uid;
    item.effect = rules.effect;
    item.amount = rules.amount;
    item.target = intent.target;
    emit("object-enters-chain", intent.seat, card.card->id, card.uid);
    chain_.push_back(std::move(item));
    priority_ = 1 - intent.seat;
    passes_ = 0;
    return;
  }
  // This must be read before unitPlayedThisTurn is set below, or the first unit would never count
  // as the first.
  const bool firstUnitSwift =
      seat.legend && rulesOf(*seat.legend).legend == LegendPower::firstUnitSwift && !seat.unitPlayedThisTurn;
  Unit unit;
  unit.uid = card.uid;
  unit.card = card.card;
  unit.rules = rules;
  unit.controller = intent.seat;
  unit.owner = intent.seat;
  unit.location = baseOf(intent.seat);
  unit.readied = rules.swift || firstUnitSwift;
  seat.unitPlayedThisTurn = true;
  units_.push_back(std::move(unit));
  emit("object-enters-base", intent.seat, card.card->id, card.uid);
  if (rules.entryDraw) draw(intent.seat, 1);
}

void PracticeDuel::resolveEffect(const ChainItem& item) {
  // The target is looked up again by uid on resolving, since it may have left while the item
  // waited. Damage and pump then do nothing. Damage only leaves a mark here; resolveTop checks for
  // deaths afterwards.
  Unit* target = item.target ? unitMut(*item.target) : nullptr;
  switch (item.effect) {
    case SpellEffect::damage:
      if (!target) return;
      target->marks.push_back({item.amount, item.controller});
      emit("damage-dealt", item.controller, target->card->id, target->uid, item.amount);
      return;
    case SpellEffect::pump:
      if (!target) return;
      target->tempMight += item.amount;
      emit("might-changed", item.controller, target->card->id, target->uid, item.amount);
      return;
    case SpellEffect::draw:
      draw(item.controller, item.amount);
      return;
    case SpellEffect::confluence:
      draw(item.controller, 2);
      for (auto& u : units_) {
        if (u.controller == item.controller) u.tempMight += 1;
      }
      return;
    case SpellEffect::none:
      return;
  }
}

void PracticeDuel::resolveTop() {
  // The newest item resolves first. It is copied and removed before its effect runs, so the chain
  // is already shorter when priority is decided below. A spell goes to the trash even if its
  // target was gone.
  const ChainItem item = chain_.back();
  chain_.pop_back();
  emit("chain-item-resolve", item.controller, item.card->id, item.cardUid.empty() ? item.itemId : item.cardUid);
  resolveEffect(item);
  if (!item.cardUid.empty()) seats_[item.controller].trash.push_back({item.cardUid, item.card});
  checkDeaths();
  // Focus gets priority back only when the chain is empty and a showdown is open; with items still
  // waiting, it goes to the turn player.
  priority_ = chain_.empty() && showdownAt_ ? focus_ : turnPlayer_;
  passes_ = 0;
}

void PracticeDuel::applyPass(std::size_t seatIndex) {
  // Two passes in a row resolve the top item, or start combat when the chain is empty. An empty
  // chain therefore requires an open showdown. For example, seat 0 passes (count 1, focus to seat
  // 1), then seat 1 passes (count 2) and combat begins.
  ++passes_;
  if (!chain_.empty()) {
    if (passes_ >= 2) {
      resolveTop();
    } else {
      priority_ = 1 - seatIndex;
    }
    return;
  }
  if (passes_ >= 2) {
    startCombat(*showdownAt_);
  } else {
    focus_ = 1 - seatIndex;
    priority_ = focus_;
  }
}

Outcome PracticeDuel::applyAnswer(std::size_t seatIndex, const DuelCommand& command) {
  // The choice is copied because it is cleared before being acted on. The command must carry at
  // least one answer with one value.
  const PendingChoice choice = *choice_;
  choice_.reset();
  const std::string& picked = command.answers.front().second.front();
  if (choice.kind == ChoiceKind::effectChoices) {
    Seat& seat = seats_[seatIndex];
    if (picked == "bottom" && !seat.deck.empty()) {
      // The back of the deck vector is its top and the front its bottom. Any answer other than
      // "bottom" leaves the card where it is.
      Card top = seat.deck.back();
      seat.deck.pop_back();
      seat.deck.insert(seat.deck.begin(), std::move(top));
    }
    return {true, {}};
  }
  PlayIntent intent = *choice.intent;
  intent.target = picked;
  afterTarget(std::move(intent));
  return {true, {}};
}

}  // namespace lumenfall::server::duel
