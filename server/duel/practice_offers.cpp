// What a seat may do right now, and whether a command is one of those offers.
#include <algorithm>
#include <set>

#include "server/duel/practice_duel.h"

namespace lumenfall::server::duel {
namespace {

// Builds the list of actions a seat may take in the current state and checks commands against that
// same list. Setup, a pending choice, a pending payment and the open windows are tested in that
// order, and the first that applies decides the whole list, so a later state stays hidden while an
// earlier one holds. Command matching rebuilds the offers instead of repeating the rules, so a
// change to an offer also changes what is accepted. Nothing here alters the match.
const char* kNoTarget = "没有可选的目标";
const char* kCannotAfford = "费用不足，无法打出";
const char* kWouldStall = "这样支付后将无法付清费用";
const char* kPoolShort = "能量或符能不足，请先横置或回收符文";

std::string quoted(const DemoCard& card) {
  return "「" + cardName(card) + "」";
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A set drops duplicates, so a smaller set means that some uid was named twice.
bool distinct(const std::vector<std::string>& list) {
  return std::set<std::string>(list.begin(), list.end()).size() == list.size();
}

}  // namespace

bool PracticeDuel::mainWindowFor(std::size_t seatIndex) const {
  return stateOpen() && turnPlayer_ == seatIndex;
}

// A chain and a showdown share `priority_`, so one seat at a time may act in either. A pending
// choice or payment closes the window until it is settled.
bool PracticeDuel::fastWindowFor(std::size_t seatIndex) const {
  if (!setupDone_ || ended_ || choice_ || payment_) return false;
  return (!chain_.empty() || showdownAt_) && priority_ == seatIndex;
}

// Offers that cannot be used now are still listed, disabled with a reason. Abilities are listed in
// both windows, while outside the main window only spells are offered from the hand.
void PracticeDuel::appendPlayOffers(std::size_t seatIndex, bool mainWindow, std::vector<Offer>& out) const {
  for (const auto& card : seats_[seatIndex].hand) {
    const CardRules rules = rulesOf(*card.card);
    if (!mainWindow && rules.kind != CardKind::spell) continue;
    Offer offer;
    offer.kind = ActionKind::playCard;
    offer.id = "play:" + card.uid;
    offer.label = "打出" + quoted(*card.card);
    offer.uid = card.uid;
    const PlayIntent intent{seatIndex, card.uid, false, std::nullopt};
    // The target test comes first, so a card that lacks both a target and the means to pay reports
    // the missing target.
    if (needsTarget(rules, false) && targetsFor(intent).empty()) {
      offer.enabled = false;
      // The cost can depend on the target, so the card stays enabled as long as one target makes
      // it payable.
      offer.reason = kNoTarget;
    } else if (!affordableWithSomeTarget(intent, *card.card)) {
      offer.enabled = false;
      offer.reason = kCannotAfford;
    }
    out.push_back(std::move(offer));
  }
  for (const auto& u : units_) {
    // A ping of 0 means that the unit has no ability to offer.
    if (u.controller != seatIndex || u.rules.ping == 0) continue;
    Offer offer;
    offer.kind = ActionKind::activateAbility;
    offer.id = "ability:" + u.uid;
    offer.label = "发动" + quoted(*u.card) + "：对一个敌方单位造成 " + std::to_string(u.rules.ping) + " 点伤害";
    offer.uid = u.uid;
    if (!u.readied) {
      offer.enabled = false;
      offer.reason = "该单位已横置";
    } else if (targetsFor({seatIndex, u.uid, true, std::nullopt}).empty()) {
      offer.enabled = false;
      offer.reason = kNoTarget;
    }
    out.push_back(std::move(offer));
  }
}

void PracticeDuel::appendResourceOffers(std::size_t seatIndex, std::vector<Offer>& out) const {
  const Seat& seat = seats_[seatIndex];
  // Outside a payment the pool is simply filled for later in the turn; during one, a step that would leave
  // the cost unpayable is offered disabled.
  const auto keepsPayable = [&](ActionKind kind, const std::string& uid) {
    // With no payment pending every step passes, since there is no cost it could endanger.
    return !payment_ || paymentStaysPossible(seat, *payment_, kind, uid);
  };
  for (const auto& rune : seat.runes) {
    const std::string name = quoted(*rune.card);
    if (rune.readied) {
      Offer energy;
      energy.kind = ActionKind::runeEnergy;
      energy.id = "rune-energy:" + rune.uid;
      energy.label = "横置" + name + "，获得 1 点能量";
      energy.uid = rune.uid;
      energy.enabled = keepsPayable(energy.kind, rune.uid);
      if (!energy.enabled) energy.reason = kWouldStall;
      out.push_back(std::move(energy));
    }
    // This stands outside the readied test, so an exhausted rune can still be recycled for power.
    // A readied rune gives two offers, which differ in kind but share the rune's uid.
    Offer power;
    power.kind = ActionKind::runePower;
    power.id = "rune-power:" + rune.uid;
    power.label = "回收" + name + "，获得 1 点符能";
    power.uid = rune.uid;
    power.enabled = keepsPayable(power.kind, rune.uid);
    if (!power.enabled) power.reason = kWouldStall;
    out.push_back(std::move(power));
  }
  for (const auto& token : seat.gold) {
    Offer gold;
    gold.kind = ActionKind::goldPower;
    gold.id = "gold-power:" + token.uid;
    gold.label = "消耗金币，获得 1 点通用符能";
    gold.uid = token.uid;
    gold.enabled = token.readied && keepsPayable(gold.kind, token.uid);
    if (!gold.enabled) gold.reason = token.readied ? kWouldStall : "该金币已横置";
    out.push_back(std::move(gold));
  }
}

void PracticeDuel::appendPaymentOffers(std::size_t seatIndex, std::vector<Offer>& out) const {
  // Needs `payment_` to be set; the caller checks this first.
  const PendingPayment& payment = *payment_;
  appendResourceOffers(seatIndex, out);
  Offer pay;
  pay.kind = ActionKind::payPending;
  pay.id = "pay:" + payment.paymentId;
  pay.label = "支付费用";
  pay.uid = payment.paymentId;
  // Looks only at what the pool already holds. Runes and gold count once their own steps have
  // filled the pool, so this offer is enabled by those steps.
  pay.enabled = poolCovers(seatIndex, {payment.energy, payment.power, payment.domain});
  if (!pay.enabled) pay.reason = kPoolShort;
  out.push_back(std::move(pay));
}

// Makes one offer for all readied units and lists for each destination the units that may go
// there. A unit at a battlefield can only go home, and a unit elsewhere can go to location 2 or 3,
// so there is no move from one battlefield to the other.
void PracticeDuel::appendMoveOffer(std::size_t seatIndex, std::vector<Offer>& out) const {
  Offer move;
  move.kind = ActionKind::standardMove;
  move.id = "move";
  move.label = "移动单位";
  MoveDestination home{baseOf(seatIndex), {}};
  std::array<MoveDestination, 2> fields{MoveDestination{kBattlefieldOffset, {}},
                                        MoveDestination{kBattlefieldOffset + 1, {}}};
  for (const auto& u : units_) {
    if (u.controller != seatIndex || !u.readied) continue;
    move.selectable.push_back(u.uid);
    if (isBattlefield(u.location)) {
      home.units.push_back(u.uid);
    } else {
      for (auto& field : fields) field.units.push_back(u.uid);
    }
  }
  if (move.selectable.empty()) return;
  if (!home.units.empty()) move.destinations.push_back(std::move(home));
  for (auto& field : fields) {
    if (!field.units.empty()) move.destinations.push_back(std::move(field));
  }
  out.push_back(std::move(move));
}

std::vector<Offer> PracticeDuel::offersFor(std::size_t seatIndex) const {
  std::vector<Offer> out;
  // The bound on the seat also protects the array accesses below.
  if (ended_ || seatIndex > 1) return out;
  if (!setupDone_) {
    // An empty owner compares unequal to either seat, so nobody gets an offer then.
    if (mulliganOwner() != seatIndex) return out;
    Offer mulligan;
    mulligan.kind = ActionKind::mulligan;
    mulligan.id = "mulligan";
    mulligan.label = "调度：选择至多 2 张牌放回牌库底";
    for (const auto& card : seats_[seatIndex].hand) mulligan.selectable.push_back(card.uid);
    out.push_back(std::move(mulligan));
    return out;
  }
  if (choice_) {
    if (choice_->owner != seatIndex) return out;
    Offer answer;
    answer.kind = choice_->kind == ChoiceKind::combatAllocation ? ActionKind::assignDamage : ActionKind::answerChoice;
    answer.id = "choice:" + choice_->choiceId;
    answer.label = answer.kind == ActionKind::assignDamage ? "分配战斗伤害" : "确认选择";
    answer.uid = choice_->choiceId;
    out.push_back(std::move(answer));
    return out;
  }
  if (payment_) {
    if (payment_->payer == seatIndex) appendPaymentOffers(seatIndex, out);
    return out;
  }
  if (mainWindowFor(seatIndex)) {
    appendPlayOffers(seatIndex, true, out);
    appendMoveOffer(seatIndex, out);
    appendResourceOffers(seatIndex, out);
    Offer end;
    end.kind = ActionKind::endTurn;
    end.id = "end-turn";
    end.label = "结束回合";
    out.push_back(std::move(end));
  } else if (fastWindowFor(seatIndex)) {
    appendPlayOffers(seatIndex, false, out);
    Offer pass;
    // A chain comes before a showdown: while it holds an item the seat passes priority, and only
    // on an empty chain does it pass focus.
    pass.kind = chain_.empty() ? ActionKind::passFocus : ActionKind::passPriority;
    pass.id = chain_.empty() ? "pass-focus" : "pass-priority";
    pass.label = chain_.empty() ? "让过焦点" : "让过优先权";
    out.push_back(std::move(pass));
  }
  return out;
}

// True only if the command fits an enabled offer of its kind and its details stay within what that
// offer or the pending choice allows.
bool PracticeDuel::matchesOffer(std::size_t seatIndex, const DuelCommand& command) const {
  const bool windowed = command.kind == ActionKind::playCard || command.kind == ActionKind::activateAbility ||
                        command.kind == ActionKind::passPriority || command.kind == ActionKind::passFocus ||
                        command.kind == ActionKind::standardMove || command.kind == ActionKind::endTurn;
  // The window id contains the state version, so a command prepared for an earlier state is
  // refused. Choices and payments are tied to their own ids instead.
  if (windowed && command.windowId != windowId()) return false;
  for (const Offer& offer : offersFor(seatIndex)) {
    if (offer.kind != command.kind || !offer.enabled) continue;
    switch (command.kind) {
      case ActionKind::mulligan:
        if (command.uids.size() > kMaxMulligan || !distinct(command.uids)) return false;
        // An empty selection passes, which is how a seat keeps its whole hand.
        return std::all_of(command.uids.begin(), command.uids.end(),
                           [&](const std::string& uid) { return contains(offer.selectable, uid); });
      case ActionKind::runeEnergy:
      case ActionKind::runePower:
      case ActionKind::goldPower:
      case ActionKind::playCard:
        if (offer.uid == command.uid) return true;
        break;
      case ActionKind::payPending:
        return offer.uid == command.paymentId;
      case ActionKind::activateAbility:
        if (offer.uid == command.uid) return command.abilityId == "ping";
        break;
      case ActionKind::passPriority:
      case ActionKind::passFocus:
      case ActionKind::endTurn:
        return true;
      case ActionKind::standardMove: {
        if (command.uids.empty() || !distinct(command.uids)) return false;
        for (const auto& destination : offer.destinations) {
          if (destination.location != command.destination) continue;
          // Every unit must be able to reach the one destination. A unit at a base and one at
          // location 2 cannot move together, because no destination lists both.
          return std::all_of(command.uids.begin(), command.uids.end(), [&](const std::string& uid) {
            return contains(offer.selectable, uid) && contains(destination.units, uid);
          });
        }
        return false;
      }
      case ActionKind::answerChoice: {
        // An offer of this kind exists only while `choice_` is set, so reading it here is valid.
        if (command.choiceId != choice_->choiceId || command.answers.size() != 1) return false;
        const auto& [promptId, picked] = command.answers.front();
        if (promptId != choice_->promptId || picked.size() != 1) return false;
        return std::any_of(choice_->options.begin(), choice_->options.end(),
                           [&](const ChoiceOption& option) { return option.id == picked.front(); });
      }
      case ActionKind::assignDamage: {
        // Equal counts, together with the known and unrepeated uids required below, mean that each
        // target gets exactly one entry.
        if (command.choiceId != choice_->choiceId || command.assignments.size() != choice_->targets.size()) {
          return false;
        }
        std::int64_t sum = 0;
        std::set<std::string> seen;
        for (const auto& [uid, amount] : command.assignments) {
          const bool target = std::any_of(choice_->targets.begin(), choice_->targets.end(),
                                          [&](const auto& t) { return t.first == uid; });
          // Each amount lies between 1 and the budget, so the sum cannot be balanced with negative
          // numbers.
          if (!target || amount < 1 || amount > choice_->budget || !seen.insert(uid).second) return false;
          sum += amount;
        }
        // The budget must be spent in full. With a budget of 5 and two targets, 3 and 2 pass, 3
        // and 1 fall short, and 5 and 0 already fail on the minimum of 1.
        return sum == choice_->budget;
      }
    }
  }
  return false;
}

}  // namespace lumenfall::server::duel
