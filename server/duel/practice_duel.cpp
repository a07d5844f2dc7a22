// Setup, the turn, drawing, scoring, deaths and the end of the match.
#include "server/duel/practice_duel.h"

#include <algorithm>

namespace lumenfall::server::duel {

// Damage is a list of marks, each with its source, and the total is summed on demand. endTurn
// heals by clearing the list.
int Unit::damage() const {
  int total = 0;
  for (const auto& mark : marks) total += mark.amount;
  return total;
}

// Builds both seats, picks the battlefields and the first player, and deals the opening hands.
// Every random step draws from random_ in a fixed order, so adding or moving one changes what a
// given seed produces after it. No turn starts here: applyMulligan does that once both players
// have finished.
PracticeDuel::PracticeDuel(std::string matchId, const std::array<DuelSeatInput, 2>& seats, std::uint64_t seed,
                           int victoryScore)
    : matchId_(std::move(matchId)), victoryScore_(std::max(1, victoryScore)), random_(seed) {
  const auto& catalog = DemoCatalog::instance();
  for (std::size_t i = 0; i < 2; ++i) {
    Seat& seat = seats_[i];
    seat.playerId = seats[i].playerId;
    seat.name = seats[i].name;
    std::vector<const DemoCard*> battlefieldCards;
    for (DeckZone zone : kDeckZones) {
      for (const auto& entry : seats[i].deck.zone(zone)) {
        const DemoCard* card = catalog.find(entry.cardId);
        // A card id the catalogue does not know is skipped, leaving the deck that much smaller.
        if (!card) continue;
        // A quantity of zero or less adds nothing, and one entry adds at most 64 copies.
        for (std::int64_t n = 0; n < entry.quantity && n < 64; ++n) {
          switch (zone) {
            case DeckZone::mainDeck:
              seat.deck.push_back({{}, card});
              break;
            case DeckZone::runes:
              // domainIndex may give -1, but the rune's domain later indexes the power pool, so it
              // is raised to 0.
              seat.runeDeck.push_back({{}, card, std::max(0, rulesOf(*card).domain), true});
              break;
            case DeckZone::legend:
              // The first card in the zone is kept; further ones are ignored.
              if (!seat.legend) seat.legend = card;
              break;
            case DeckZone::champion:
              if (!seat.champion) seat.champion = card;
              break;
            case DeckZone::battlefields:
              // Each copy is added separately, so a card listed twice is twice as likely to be
              // picked below.
              battlefieldCards.push_back(card);
              break;
            case DeckZone::sideboard:
              break;
          }
        }
      }
    }
    // Uids are given after the shuffle, so that a uid never tells where a card stood in the list.
    std::shuffle(seat.deck.begin(), seat.deck.end(), random_);
    for (auto& card : seat.deck) card.uid = newUid("c");
    std::shuffle(seat.runeDeck.begin(), seat.runeDeck.end(), random_);
    for (auto& rune : seat.runeDeck) rune.uid = newUid("r");
    Battlefield& field = battlefields_[i];
    field.instanceId = newUid("bf-");
    field.owner = i;
    // Without battlefield cards field.card stays null and the field has no power, which is why the
    // events test the pointer before reading its id.
    if (!battlefieldCards.empty()) {
      field.card = battlefieldCards[random_() % battlefieldCards.size()];
      field.rules = rulesOf(*field.card);
    }
  }
  first_ = static_cast<std::size_t>(random_() % 2);
  // The second player starts with a gold token to make up for going second.
  seats_[1 - first_].gold.push_back({newUid("g"), true});
  for (std::size_t i = 0; i < 2; ++i) {
    // Cards come off the back, the top of the deck. A deck that is too short gives a smaller hand.
    for (std::size_t n = 0; n < kOpeningHand && !seats_[i].deck.empty(); ++n) {
      seats_[i].hand.push_back(seats_[i].deck.back());
      seats_[i].deck.pop_back();
    }
  }
}

// One counter serves all prefixes, so the numbers never repeat within a match: with the counter at
// 7, a "c" uid becomes c8 and the next "r" uid r9.
std::string PracticeDuel::newUid(const char* prefix) {
  return prefix + std::to_string(++nextId_);
}

void PracticeDuel::emit(std::string timingPoint, std::optional<std::size_t> seat, std::string cardId,
                        std::string objectId, std::int64_t amount, bool hidden) {
  DuelEvent event;
  event.seq = eventSeq() + 1;
  // apply and concede raise stateVersion_ after their events, so the event carries the version its
  // command will lead to.
  event.stateVersion = stateVersion_ + 1;
  event.timingPoint = std::move(timingPoint);
  event.seat = seat;
  event.cardId = std::move(cardId);
  event.objectId = std::move(objectId);
  event.amount = amount;
  event.hidden = hidden;
  events_.push_back(std::move(event));
}

std::optional<std::size_t> PracticeDuel::seatOf(const std::string& playerId) const {
  for (std::size_t i = 0; i < 2; ++i) {
    if (seats_[i].playerId == playerId) return i;
  }
  return std::nullopt;
}

// The pointer goes into units_ and is valid only until that vector changes; do not keep it across
// killUnit. Null means no such unit is in play.
const Unit* PracticeDuel::unit(const std::string& uid) const {
  for (const auto& u : units_) {
    if (u.uid == uid) return &u;
  }
  return nullptr;
}

Unit* PracticeDuel::unitMut(const std::string& uid) {
  // Shares the lookup with the const version. Casting const away is allowed because this method is
  // itself called on a non-const object.
  return const_cast<Unit*>(static_cast<const PracticeDuel*>(this)->unit(uid));
}

std::optional<std::size_t> PracticeDuel::mulliganOwner() const {
  if (setupDone_) return std::nullopt;
  // The first player decides first, then the other; nobody is named once setup is done.
  return seats_[first_].mulliganDone ? 1 - first_ : first_;
}

std::optional<std::size_t> PracticeDuel::priorityPlayer() const {
  if (ended_ || !setupDone_) return std::nullopt;
  // The order of these tests is the rule: an open choice or payment outranks priority_. A defender
  // asked to split combat damage is therefore the one to act, whoever holds priority. During setup
  // the result is empty and mulliganOwner names the player instead.
  if (choice_) return choice_->owner;
  if (payment_) return payment_->payer;
  if (!chain_.empty() || showdownAt_) return priority_;
  return turnPlayer_;
}

std::optional<std::size_t> PracticeDuel::focusPlayer() const {
  if (ended_ || !showdownAt_) return std::nullopt;
  return focus_;
}

bool PracticeDuel::stateOpen() const {
  return setupDone_ && !ended_ && !choice_ && !payment_ && chain_.empty() && !showdownAt_;
}

// Current might without any attack or defence bonus. A unit with might 2, +1 this turn, a gear of
// 2 and one friendly rally unit beside it has 2 + 1 + 2 + 1 = 6. Two rally units raise each other
// but not themselves.
int PracticeDuel::mightOf(const Unit& unit) const {
  int might = unit.rules.might + unit.tempMight;
  for (const auto& gear : gears_) {
    if (gear.host == unit.uid) might += gear.rules.gearMight;
  }
  for (const auto& other : units_) {
    if (other.uid != unit.uid && other.controller == unit.controller && other.rules.rally) ++might;
  }
  return std::max(0, might);
}

void PracticeDuel::startTurn(std::size_t seatIndex) {
  turnPlayer_ = seatIndex;
  ++turnNumber_;
  for (auto& s : seats_) {
    // Cleared for both seats, because a player can also conquer or draw outside their own turn.
    s.scoredThisTurn.clear();
    s.drawsThisTurn = 0;
  }
  Seat& seat = seats_[seatIndex];
  seat.unitPlayedThisTurn = false;
  seat.gearDrawUsed = false;
  seat.discountedSpellThisTurn = false;
  emit("turn-start", seatIndex, {}, {}, turnNumber_);
  // Awaken: everything of the turn player stands up again.
  for (auto& u : units_) {
    if (u.controller == seatIndex) u.readied = true;
  }
  for (auto& g : gears_) {
    if (g.controller == seatIndex) g.readied = true;
  }
  for (auto& rune : seat.runes) rune.readied = true;
  // Beginning: every battlefield held scores, and gear that gives energy gives it.
  for (std::size_t i = 0; i < 2 && !ended_; ++i) {
    const Battlefield& field = battlefields_[i];
    if (field.controller != seatIndex) continue;
    const int location = kBattlefieldOffset + static_cast<int>(i);
    // The scored list was just cleared, so a held battlefield gives its point here. Reaching the
    // victory score ends the match, and the loop condition then stops before the second field.
    score(seatIndex, location, "hold");
    if (field.rules.battlefield == BattlefieldPower::holdEnergy) seat.pool.energy += 1;
  }
  // A match won by holding must not go on to channel runes or draw a card.
  if (ended_) return;
  for (const auto& g : gears_) {
    if (g.controller == seatIndex) seat.pool.energy += g.rules.turnStartEnergy;
  }
  // Channel.
  for (int n = 0; n < kRunesPerChannel && !seat.runeDeck.empty(); ++n) {
    Rune rune = seat.runeDeck.back();
    seat.runeDeck.pop_back();
    // A rune recycled for power keeps whatever readied state it had, so it is set afresh on
    // entering play.
    rune.readied = true;
    emit("object-enters-rune-zone", seatIndex, rune.card->id, rune.uid);
    seat.runes.push_back(std::move(rune));
  }
  // Counts as the first draw of the turn, so the next card drawn is the one that triggers
  // secondDrawMight.
  draw(seatIndex, 1);
  priority_ = seatIndex;
  passes_ = 0;
}

void PracticeDuel::endTurn() {
  emit("turn-end", turnPlayer_, {}, {}, turnNumber_);
  // Expiration: damage heals, might bonuses of the turn end, unspent energy and power are lost.
  for (auto& u : units_) {
    // Bonus and damage go in the same pass, with no death check between them. A unit of might 2
    // with +2 and 3 damage survives the turn; removing the bonus first and checking would kill it.
    u.tempMight = 0;
    u.marks.clear();
  }
  for (auto& s : seats_) s.pool = Pool{};
  // turnNumber_ counts the turns of both players together. At the limit the higher score wins, and
  // equal points end the match without a winner.
  if (turnNumber_ >= kTurnLimit) {
    const int a = seats_[0].points;
    const int b = seats_[1].points;
    finish(a == b ? std::nullopt : std::optional<std::size_t>(a > b ? 0 : 1));
    return;
  }
  startTurn(1 - turnPlayer_);
}

void PracticeDuel::draw(std::size_t seatIndex, int count) {
  Seat& seat = seats_[seatIndex];
  // An empty deck just stops the draw; it carries no penalty.
  for (int n = 0; n < count && !seat.deck.empty(); ++n) {
    Card card = seat.deck.back();
    seat.deck.pop_back();
    // The event is flagged hidden, as it names the card that was drawn.
    emit("card-drawn", seatIndex, card.card->id, card.uid, 0, true);
    seat.hand.push_back(std::move(card));
    ++seat.drawsThisTurn;
    // Tested per card, so it can trigger in the middle of a draw. After the one card at turn
    // start, drawing two takes the count to 2, which triggers, and then to 3, which does not. The
    // bonus goes to the seat's first unit in units_ and is lost if there is none.
    if (seat.legend && rulesOf(*seat.legend).legend == LegendPower::secondDrawMight && seat.drawsThisTurn == 2) {
      for (auto& u : units_) {
        if (u.controller != seatIndex) continue;
        u.tempMight += 1;
        emit("might-changed", seatIndex, u.card->id, u.uid, 1);
        break;
      }
    }
  }
}

void PracticeDuel::score(std::size_t seatIndex, int location, const char* how) {
  Seat& seat = seats_[seatIndex];
  // A location gives a seat at most one point per turn, so a battlefield that scored by holding
  // and is then lost and retaken scores nothing more that turn.
  if (std::find(seat.scoredThisTurn.begin(), seat.scoredThisTurn.end(), location) != seat.scoredThisTurn.end()) {
    return;
  }
  seat.scoredThisTurn.push_back(location);
  ++seat.points;
  const Battlefield& field = battlefields_[location - kBattlefieldOffset];
  emit(how, seatIndex, field.card ? field.card->id : std::string(), field.instanceId, 1);
  emit("points-gained", seatIndex, {}, {}, seat.points);
  // Callers have to check ended_ after scoring, since this can finish the match in the middle of
  // their work.
  if (seat.points >= victoryScore_) finish(seatIndex);
}

void PracticeDuel::finish(std::optional<std::size_t> winner) {
  // The first result stands; later calls change nothing.
  if (ended_) return;
  ended_ = true;
  winner_ = winner;
  // Everything that waits for a player is dropped, so no chain item, choice, payment or showdown
  // outlives the match.
  chain_.clear();
  choice_.reset();
  payment_.reset();
  showdownAt_.reset();
  for (auto& field : battlefields_) {
    field.contesting.reset();
    field.showdown = Showdown::none;
    field.combat = Showdown::none;
  }
  emit("final-point", winner, {}, {}, winner ? seats_[*winner].points : 0);
}

void PracticeDuel::killUnit(std::size_t index) {
  // Copied because the erase destroys the element, while its uid and owner are needed below. The
  // erase also shifts the later indices.
  Unit dead = units_[index];
  units_.erase(units_.begin() + static_cast<std::ptrdiff_t>(index));
  emit("object-killed", dead.controller, dead.card->id, dead.uid);
  // The card goes to its owner's trash, though the event names the controller.
  seats_[dead.owner].trash.push_back({dead.uid, dead.card});
  // Gear falls with the unit that carried it.
  for (auto it = gears_.begin(); it != gears_.end();) {
    if (it->host == dead.uid) {
      seats_[it->controller].trash.push_back({it->uid, it->card});
      it = gears_.erase(it);
    } else {
      ++it;
    }
  }
}

void PracticeDuel::checkDeaths() {
  // A death can lower another unit's might (a rally source), so look again until nothing changes.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < units_.size(); ++i) {
      // The first test keeps an undamaged unit with might 0 alive. A unit of might 2 with +1 from
      // rally survives 2 damage, and dies on the next round of the loop once the rally source is
      // gone.
      if (units_[i].damage() > 0 && units_[i].damage() >= mightOf(units_[i])) {
        killUnit(i);
        again = true;
        // killUnit has shifted the indices, so the scan starts over. Each restart has removed one
        // unit, so the loop ends.
        break;
      }
    }
  }
}

Outcome PracticeDuel::concede(std::size_t seatIndex) {
  if (ended_) return {false, "the match has ended"};
  finish(1 - seatIndex);
  // This path does not go through apply, so it raises the version itself, after finish has logged
  // its event.
  ++stateVersion_;
  return {true, {}};
}

// The single entry point for offered commands. matchesOffer is the gate, and the handlers behind
// it look up uids and open choices without testing them again. Afterwards come the death check, a
// log entry if nothing was logged, and the new version.
Outcome PracticeDuel::apply(std::size_t seatIndex, const DuelCommand& command) {
  if (ended_) return {false, "the match has ended"};
  if (seatIndex > 1 || !matchesOffer(seatIndex, command)) {
    return {false, "the command does not match an enabled offered action"};
  }
  const std::int64_t eventsBefore = eventSeq();
  switch (command.kind) {
    case ActionKind::mulligan:
      applyMulligan(seatIndex, command);
      break;
    case ActionKind::runeEnergy:
    case ActionKind::runePower:
    case ActionKind::goldPower:
      applyRune(seatIndex, command);
      break;
    case ActionKind::payPending: {
      // Copied because payment_ is cleared before completePlay receives the intent.
      const PendingPayment paid = *payment_;
      Pool& pool = seats_[seatIndex].pool;
      pool.energy -= paid.energy;
      std::int64_t power = paid.power;
      // Power of the card's own domain is spent first and the rest comes from unbound power: a
      // cost of 3 with 2 in the domain takes those 2 and 1 unbound.
      const std::int64_t fromDomain = std::min(power, pool.power[paid.domain]);
      pool.power[paid.domain] -= fromDomain;
      power -= fromDomain;
      pool.power[kAnyPower] -= power;
      payment_.reset();
      completePlay(paid.intent);
      break;
    }
    case ActionKind::playCard:
      // The third value tells a card play from an ability, which passes true below.
      beginPlay({seatIndex, command.uid, false, std::nullopt});
      break;
    case ActionKind::activateAbility:
      beginPlay({seatIndex, command.uid, true, std::nullopt});
      break;
    case ActionKind::passPriority:
    case ActionKind::passFocus:
      applyPass(seatIndex);
      break;
    case ActionKind::standardMove:
      applyMove(seatIndex, command);
      break;
    case ActionKind::answerChoice:
      applyAnswer(seatIndex, command);
      break;
    case ActionKind::assignDamage:
      applyAssignment(seatIndex, command);
      break;
    case ActionKind::endTurn:
      endTurn();
      break;
  }
  // Catches units killed by effects outside combat. It must precede the comparison below, since a
  // death logs events of its own.
  checkDeaths();
  if (eventSeq() == eventsBefore) recordQuietStep(seatIndex, command);
  ++stateVersion_;
  return {true, {}};
}

// Clients hold their next command until the event sequence has moved past the one they acted on,
// so steps that change no card (a play waiting for its target or payment, a lone pass, a look at the
// deck) still leave a trace in the log.
void PracticeDuel::recordQuietStep(std::size_t seatIndex, const DuelCommand& command) {
  switch (command.kind) {
    case ActionKind::playCard:
    case ActionKind::activateAbility:
      emit("chain-item-pending", seatIndex, {}, command.uid);
      return;
    case ActionKind::answerChoice:
      // Answers share one shape, so a chosen target is recognised by its first value being the uid
      // of a unit in play; anything else is logged as a look at cards.
      if (!command.answers.empty() && !command.answers.front().second.empty() &&
          unit(command.answers.front().second.front())) {
        const std::string& target = command.answers.front().second.front();
        emit("became-target", seatIndex, unit(target)->card->id, target);
      } else {
        emit("cards-looked-at", seatIndex);
      }
      return;
    case ActionKind::assignDamage:
      emit("combat-damage-before", seatIndex);
      return;
    default:
      if (!chain_.empty()) {
        // An item without a card uid is identified by its item id instead.
        emit("chain-item-pending", priority_, chain_.back().card->id,
             chain_.back().cardUid.empty() ? chain_.back().itemId : chain_.back().cardUid);
      } else if (showdownAt_) {
        const Battlefield& field = battlefields_[static_cast<std::size_t>(*showdownAt_ - kBattlefieldOffset)];
        emit("showdown-open", focus_, field.card ? field.card->id : std::string(), field.instanceId);
      } else {
        emit("main-start", turnPlayer_);
      }
      return;
  }
}

Outcome PracticeDuel::applyMulligan(std::size_t seatIndex, const DuelCommand& command) {
  Seat& seat = seats_[seatIndex];
  for (const auto& uid : command.uids) {
    const auto it = std::find_if(seat.hand.begin(), seat.hand.end(), [&](const Card& c) { return c.uid == uid; });
    // The front is the bottom of the deck, so the replacements come from the other end, and a
    // returned card can come back only if the deck runs that short. Inserting into the deck leaves
    // the hand iterator valid.
    seat.deck.insert(seat.deck.begin(), *it);
    seat.hand.erase(it);
  }
  // Just the number of returned cards is logged, not which ones.
  emit("card-recycled", seatIndex, {}, {}, static_cast<std::int64_t>(command.uids.size()));
  draw(seatIndex, static_cast<int>(command.uids.size()));
  seat.mulliganDone = true;
  // Whoever finishes second starts the first turn from here.
  if (seats_[0].mulliganDone && seats_[1].mulliganDone) {
    setupDone_ = true;
    startTurn(first_);
  }
  return {true, {}};
}

Outcome PracticeDuel::applyRune(std::size_t seatIndex, const DuelCommand& command) {
  Seat& seat = seats_[seatIndex];
  if (command.kind == ActionKind::goldPower) {
    const auto it =
        std::find_if(seat.gold.begin(), seat.gold.end(), [&](const auto& g) { return g.uid == command.uid; });
    seat.gold.erase(it);
    // Gold is used up for one unbound power, which can pay for any domain.
    seat.pool.power[kAnyPower] += 1;
    emit("object-leaves-base", seatIndex, {}, command.uid, 1);
    return {true, {}};
  }
  const auto it =
      std::find_if(seat.runes.begin(), seat.runes.end(), [&](const Rune& r) { return r.uid == command.uid; });
  if (command.kind == ActionKind::runeEnergy) {
    // For energy the rune stays in play and is only exhausted; startTurn readies it again.
    it->readied = false;
    seat.pool.energy += 1;
    emit("object-exhausted", seatIndex, it->card->id, it->uid, 1);
  } else {
    // Copied first, because the erase invalidates the iterator.
    Rune rune = *it;
    seat.runes.erase(it);
    seat.pool.power[rune.domain] += 1;
    emit("card-recycled", seatIndex, rune.card->id, rune.uid, 1);
    // The rune goes to the bottom of the rune deck. Channelling takes from the back, so the runes
    // already there come first.
    seat.runeDeck.insert(seat.runeDeck.begin(), std::move(rune));
  }
  return {true, {}};
}

}  // namespace lumenfall::server::duel
