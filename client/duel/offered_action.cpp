/*
 * Decides whether an action offered to a viewer fits the match it came with, and copies accepted
 * offers into plain OfferedAction values. ActionMatchFacts reads the match once and answers the
 * lookups that the per-kind checks need. Payment kinds and window kinds have separate entry
 * points, each of which rejects the other's kinds, applies a key list and rules for the kind, and
 * ends with the common fields. buildOfferedAction reports no errors, so an offer has to pass its
 * check first. The facts keep a pointer into the match JSON, which must therefore outlive them.
 */
#include "client/duel/offered_action.h"

#include "client/duel/cost_build.h"
#include "client/duel/json_access.h"
#include "client/duel/projection_checks.h"

namespace lumenfall::duel {
namespace {

using core::isNonBlank;
using core::Json;
using detail::element;
using detail::itemsOf;
using detail::member;
using detail::textEquals;
using detail::textOf;

using namespace std::string_view_literals;
using Names = std::initializer_list<std::string_view>;

// Any offer may carry a reason, but only pay-pending may also carry a resolvedCost.
constexpr std::array kOptionalReason = {"reason"sv};
constexpr std::array kOptionalReasonAndCost = {"reason"sv, "resolvedCost"sv};

// These lists hold the required keys of each kind, starting with the four common ones. Since
// hasAllowedKeys is given both lists, a new wire field must be added to one of them or offers that
// carry it will be refused.
constexpr std::array kMulliganKeys = {"id"sv, "kind"sv, "label"sv, "enabled"sv, "selectableUIDs"sv, "maxSelections"sv};
constexpr std::array kResourceKeys = {"id"sv, "kind"sv, "label"sv, "enabled"sv, "uid"sv};
constexpr std::array kPayPendingKeys = {"id"sv, "kind"sv, "label"sv, "enabled"sv, "paymentId"sv};
constexpr std::array kPlayCardKeys = {"id"sv, "kind"sv, "label"sv, "enabled"sv, "cardUID"sv, "windowId"sv};
constexpr std::array kActivateKeys = {
    "id"sv, "kind"sv, "label"sv, "enabled"sv, "sourceObjectId"sv, "abilityOptionId"sv, "windowId"sv};
constexpr std::array kWindowOnlyKeys = {"id"sv, "kind"sv, "label"sv, "enabled"sv, "windowId"sv};
constexpr std::array kMoveKeys = {
    "id"sv, "kind"sv, "label"sv, "enabled"sv, "windowId"sv, "selectableUnitUIDs"sv, "destinations"sv};
constexpr std::array kChoiceKeys = {"id"sv, "kind"sv, "label"sv, "enabled"sv, "choiceId"sv};

// The exact mulligan offer: the server always lets a player put back up to two cards.
constexpr double kMulliganMaxSelections = 2;

// Tells a missing key from one that is present but null. A missing reason is fine, for example,
// while "reason": null fails the common field test.
bool isAbsent(const Json& value) {
  return value.is_discarded();
}

std::optional<ActionKind> kindOf(const Json& action) {
  return enumNamed<ActionKind>(member(action, "kind"), kActionKindNames);
}

// The common fields; the caller has already tested the record's keys.
bool hasValidCommonFields(const Json& action) {
  const Json& reason = member(action, "reason");
  return isNonBlank(member(action, "id")) && isNonBlank(member(action, "label")) &&
         member(action, "enabled").is_boolean() && (isAbsent(reason) || isNonBlank(reason));
}

// Anything but the boolean true counts as disabled. The kind checks may run this before the
// field's type is tested; a value such as "yes" is then refused by hasValidCommonFields at the
// end.
bool isEnabled(const Json& action) {
  return member(action, "enabled") == true;
}

// The offer must come while the viewer's own mulligan is due, and each selectable card must be in
// the viewer's setup hand. The list may be shorter than the hand, even empty, but maxSelections
// must still be exactly 2.
bool checkMulligan(const Json& action, const ActionMatchFacts& facts) {
  if (!core::hasAllowedKeys(action, kMulliganKeys, kOptionalReason)) return false;
  const Json& selectable = member(action, "selectableUIDs");
  if (!core::isDistinctNonBlankList(selectable)) return false;
  if (!detail::numberEquals(member(action, "maxSelections"), kMulliganMaxSelections)) return false;
  if (!facts.mulliganAwaitsViewer()) return false;
  for (const Json& uid : itemsOf(selectable)) {
    if (!facts.inViewerSetupHand(textOf(uid))) return false;
  }
  return true;
}

// A source must belong to the viewer even when the offer is disabled. Take an exhausted rune while
// the viewer holds priority: an enabled rune-power offer passes, an enabled rune-energy offer
// fails, and a disabled offer of either kind passes.
bool checkResourceAction(const Json& action, ActionKind kind, const ActionMatchFacts& facts) {
  if (!core::hasAllowedKeys(action, kResourceKeys, kOptionalReason)) return false;
  const Json& uid = member(action, "uid");
  if (!isNonBlank(uid) || !facts.playing()) return false;
  const std::optional<bool> readied =
      kind == ActionKind::GoldPower ? facts.viewerGoldTokenReadied(textOf(uid)) : facts.viewerRuneReadied(textOf(uid));
  // This tests whether the source was found, not whether it is readied; the readied value is read
  // only in the last line.
  if (!readied) return false;
  // A disabled offer is only shown, so neither priority nor the state of the source matters for
  // it.
  if (!isEnabled(action)) return true;
  // Outside priority a source may only be tapped into a payment the viewer is making.
  if (!facts.viewerHoldsPriority() && !facts.pendingPaymentCarriesId()) return false;
  // Power may come from an exhausted rune; energy and gold need a readied source.
  return kind == ActionKind::RunePower || *readied;
}

// Ties the offer to the payment pending in the frame by comparing ids. If the frame has only the
// bare {"active": true} form there is no id to compare, and the offer is refused.
bool checkPayPending(const Json& action, const ActionMatchFacts& facts) {
  if (!core::hasAllowedKeys(action, kPayPendingKeys, kOptionalReasonAndCost)) return false;
  const Json& paymentId = member(action, "paymentId");
  if (!isNonBlank(paymentId) || !facts.playing()) return false;
  const Json* pending = facts.pendingPayment();
  if (pending == nullptr) return false;
  const Json& pendingId = member(*pending, "paymentId");
  if (!pendingId.is_string() || textOf(pendingId) != textOf(paymentId)) return false;
  // The cost may be left out. When given, it must be well formed by itself before it is compared
  // with the frame's cost, and the comparison depends on the order of requirements and domains.
  const Json& cost = member(action, "resolvedCost");
  if (isAbsent(cost)) return true;
  return detail::checkResolvedCost(cost) && detail::resolvedCostsEqual(cost, member(*pending, "resolvedCost"));
}

// Each destination must be a known board location, named at most once; an empty list passes.
bool checkDestinations(const Json& destinations, const ActionMatchFacts& facts) {
  if (!destinations.is_array()) return false;
  // One bit per board location, indexes 0 to 3. Destinations at indexes 0 and 2 turn the mask from
  // 0 to 1 and then to 5; a second destination at index 2 finds bit value 4 already set and fails.
  unsigned used = 0;
  for (const Json& destination : itemsOf(destinations)) {
    if (!core::hasExactKeys(destination, {"locationId", "eligibleUnitUIDs"})) return false;
    const std::optional<std::size_t> index = facts.boardLocationIndex(member(destination, "locationId"));
    if (!index || (used & (1u << *index)) != 0) return false;
    used |= 1u << *index;
    if (!core::isDistinctNonBlankList(member(destination, "eligibleUnitUIDs"))) return false;
  }
  return true;
}

bool areNonBlank(const Json& action, Names names) {
  for (const std::string_view name : names) {
    if (!isNonBlank(member(action, name))) return false;
  }
  return true;
}

// Copies the text, so the built action does not depend on the JSON staying alive.
std::vector<std::string> stringsOf(const Json& list) {
  std::vector<std::string> out;
  out.reserve(itemsOf(list).size());
  for (const Json& item : itemsOf(list)) out.emplace_back(textOf(item));
  return out;
}

}  // namespace

bool isPaymentAction(const OfferedAction& action) {
  return isPaymentKind(action.kind);
}

// Fills only the facts that belong to the match's stage: setup yields the mulligan facts, playing
// yields the rest, and any other stage yields just the viewer's seat. Checks relying on facts from
// another stage therefore fail.
ActionMatchFacts::ActionMatchFacts(const Json& match, const Json& viewer) {
  const Json& roster = member(match, "roster");
  std::optional<std::size_t> seat;
  // A null or blank viewer never gets a seat. The checkWindowAction overload that takes a match
  // passes a null viewer on purpose and so skips the facts tied to a seat.
  if (isNonBlank(viewer)) {
    for (std::size_t i = 0; i < 2; ++i) {
      if (textEquals(member(element(roster, i), "playerId"), textOf(viewer))) seat = i;
    }
  }
  viewerSeated_ = seat.has_value();
  const Json& stage = member(match, "stage");

  if (textEquals(stage, "setup")) {
    const Json& setup = member(match, "setup");
    mulliganAwaitsViewer_ = viewerSeated_ && textEquals(member(setup, "stage"), "mulligan") &&
                            textEquals(member(setup, "currentMulliganOwner"), textOf(viewer));
    if (viewerSeated_) {
      // The roster index doubles as the index into setup players and, further down, into the
      // resource bases, so these lists must share one order.
      const Json& hand = member(element(member(setup, "players"), *seat), "hand");
      for (const Json& card : itemsOf(hand)) {
        const Json& uid = member(card, "uid");
        if (uid.is_string()) viewerHand_.insert(textOf(uid));
      }
    }
    return;
  }
  if (!textEquals(stage, "playing")) return;
  playing_ = true;

  const Json& frame = member(match, "frame");
  viewerHoldsPriority_ = viewerSeated_ && textEquals(member(frame, "priorityPlayerId"), textOf(viewer));
  const Json& payment = member(frame, "pendingPayment");
  // Stores the address of the frame's own value, not a copy. A null payment leaves the pointer
  // unset.
  if (payment.is_object()) pendingPayment_ = &payment;

  if (viewerSeated_) {
    const Json& base = element(member(member(match, "resources"), "bases"), *seat);
    for (const Json& rune : itemsOf(member(base, "baseRunes"))) {
      const Json& uid = member(rune, "uid");
      // Exhausted runes are recorded too, with false, so that a lookup can tell an exhausted rune
      // from one the viewer does not have.
      if (uid.is_string()) viewerRunes_.emplace(textOf(uid), member(rune, "readied") == true);
    }
    for (const Json& token : itemsOf(member(base, "goldTokens"))) {
      const Json& uid = member(token, "uid");
      if (uid.is_string()) viewerGoldTokens_.emplace(textOf(uid), member(token, "readied") == true);
    }
  }

  const Json& board = member(match, "board");
  // Starts true and is cleared for good by the first missing or blank id, so the four locations
  // are usable only as a complete set.
  hasBoardLocations_ = true;
  for (std::size_t i = 0; i < 4; ++i) {
    // Indexes 0 and 1 are the two bases, 2 and 3 the two battlefields. For i = 3 this reads
    // battlefields, element 3 % 2 = 1.
    const Json& location = member(element(member(board, i < 2 ? "bases" : "battlefields"), i % 2), "locationId");
    hasBoardLocations_ = hasBoardLocations_ && isNonBlank(location);
    boardLocationIds_[i] = textOf(location);
  }
}

// No value means the viewer has no such rune, and false means the rune is exhausted. Callers must
// keep the two apart, as must those of the gold token lookup below.
std::optional<bool> ActionMatchFacts::viewerRuneReadied(std::string_view uid) const {
  const auto found = viewerRunes_.find(uid);
  if (found == viewerRunes_.end()) return std::nullopt;
  return found->second;
}

std::optional<bool> ActionMatchFacts::viewerGoldTokenReadied(std::string_view uid) const {
  const auto found = viewerGoldTokens_.find(uid);
  if (found == viewerGoldTokens_.end()) return std::nullopt;
  return found->second;
}

// True only for a payment shown with its details. The bare active form has no id, so it does not
// let a viewer without priority use a source.
bool ActionMatchFacts::pendingPaymentCarriesId() const {
  return pendingPayment_ != nullptr && isNonBlank(member(*pendingPayment_, "paymentId"));
}

// Returns a position from 0 to 3 that checkDestinations uses as a bit number, so more than four
// locations would also need room in that mask.
std::optional<std::size_t> ActionMatchFacts::boardLocationIndex(const Json& locationId) const {
  if (!hasBoardLocations_ || !locationId.is_string()) return std::nullopt;
  for (std::size_t i = 0; i < boardLocationIds_.size(); ++i) {
    if (boardLocationIds_[i] == textOf(locationId)) return i;
  }
  return std::nullopt;
}

// Turns any exception into a refusal. It rebuilds the facts on every call; with several offers for
// one match, the facts can be built once and given to the other overload, which has no catch of
// its own.
bool checkPaymentAction(const Json& action, const Json& match, const Json& viewer) {
  try {
    return checkPaymentAction(action, ActionMatchFacts(match, viewer));
  } catch (...) {
    return false;
  }
}

// Payment offers exist only for a seated viewer, so everyone else is refused before the kind is
// examined.
bool checkPaymentAction(const Json& action, const ActionMatchFacts& facts) {
  const std::optional<ActionKind> kind = kindOf(action);
  if (!facts.viewerSeated() || !kind || !isPaymentKind(*kind)) return false;
  bool shapeAndRule = false;
  switch (*kind) {
    case ActionKind::Mulligan:
      shapeAndRule = checkMulligan(action, facts);
      break;
    case ActionKind::RuneEnergy:
    case ActionKind::RunePower:
    case ActionKind::GoldPower:
      shapeAndRule = checkResourceAction(action, *kind, facts);
      break;
    case ActionKind::PayPending:
      shapeAndRule = checkPayPending(action, facts);
      break;
    default:
      return false;
  }
  // The common fields come last because hasValidCommonFields relies on the key test made by the
  // kind's own check.
  return shapeAndRule && hasValidCommonFields(action);
}

// No viewer is needed, because the only fact a window check uses is the set of board locations.
bool checkWindowAction(const Json& action, const Json& match) {
  try {
    return checkWindowAction(action, ActionMatchFacts(match, Json()));
  } catch (...) {
    return false;
  }
}

// Apart from standard-move, the window kinds are judged by their own fields alone, without looking
// at the match.
bool checkWindowAction(const Json& action, const ActionMatchFacts& facts) {
  const std::optional<ActionKind> kind = kindOf(action);
  if (!kind || isPaymentKind(*kind)) return false;
  bool shapeAndRule = false;
  switch (*kind) {
    case ActionKind::PlayCard:
      shapeAndRule =
          core::hasAllowedKeys(action, kPlayCardKeys, kOptionalReason) && areNonBlank(action, {"cardUID", "windowId"});
      break;
    case ActionKind::ActivateAbility:
      shapeAndRule = core::hasAllowedKeys(action, kActivateKeys, kOptionalReason) &&
                     areNonBlank(action, {"sourceObjectId", "abilityOptionId", "windowId"});
      break;
    case ActionKind::PassPriority:
    case ActionKind::PassFocus:
    case ActionKind::EndTurn:
      shapeAndRule =
          core::hasAllowedKeys(action, kWindowOnlyKeys, kOptionalReason) && areNonBlank(action, {"windowId"});
      break;
    case ActionKind::StandardMove:
      // Board locations are read only in the playing stage, so a move offered in any other stage
      // fails here. Testing hasBoardLocations separately matters for an empty destination list,
      // which checkDestinations would accept.
      shapeAndRule = core::hasAllowedKeys(action, kMoveKeys, kOptionalReason) && areNonBlank(action, {"windowId"}) &&
                     core::isDistinctNonBlankList(member(action, "selectableUnitUIDs")) && facts.hasBoardLocations() &&
                     checkDestinations(member(action, "destinations"), facts);
      break;
    case ActionKind::AnswerPendingChoice:
    case ActionKind::AssignCombatDamage:
      shapeAndRule = core::hasAllowedKeys(action, kChoiceKeys, kOptionalReason) && areNonBlank(action, {"choiceId"});
      break;
    default:
      return false;
  }
  return shapeAndRule && hasValidCommonFields(action);
}

// Expects an action that has passed one of the checks. An unknown kind would come out as a
// mulligan instead of an error. Only the members of the action's own kind are filled in, and the
// others keep their defaults.
OfferedAction buildOfferedAction(const Json& action) {
  OfferedAction out;
  out.id = textOf(member(action, "id"));
  out.kind = kindOf(action).value_or(ActionKind::Mulligan);
  out.label = textOf(member(action, "label"));
  out.enabled = member(action, "enabled") == true;
  if (const Json& reason = member(action, "reason"); reason.is_string()) {
    out.reason = std::string(textOf(reason));
  }
  switch (out.kind) {
    case ActionKind::Mulligan:
      out.selectableUIDs = stringsOf(member(action, "selectableUIDs"));
      out.maxSelections = detail::countOf(member(action, "maxSelections"));
      break;
    case ActionKind::RuneEnergy:
    case ActionKind::RunePower:
    case ActionKind::GoldPower:
      out.uid = textOf(member(action, "uid"));
      break;
    case ActionKind::PayPending:
      out.paymentId = textOf(member(action, "paymentId"));
      // With no cost in the offer, resolvedCost stays at its default, so a reader can tell that
      // none was sent.
      if (const Json& cost = member(action, "resolvedCost"); cost.is_object()) {
        out.resolvedCost = detail::buildResolvedCost(cost);
      }
      break;
    case ActionKind::PlayCard:
      out.cardUID = textOf(member(action, "cardUID"));
      out.windowId = textOf(member(action, "windowId"));
      break;
    case ActionKind::ActivateAbility:
      out.sourceObjectId = textOf(member(action, "sourceObjectId"));
      out.abilityOptionId = textOf(member(action, "abilityOptionId"));
      out.windowId = textOf(member(action, "windowId"));
      break;
    case ActionKind::PassPriority:
    case ActionKind::PassFocus:
    case ActionKind::EndTurn:
      out.windowId = textOf(member(action, "windowId"));
      break;
    case ActionKind::StandardMove:
      out.windowId = textOf(member(action, "windowId"));
      out.selectableUnitUIDs = stringsOf(member(action, "selectableUnitUIDs"));
      for (const Json& destination : itemsOf(member(action, "destinations"))) {
        // Location ids are copied as they stand; the order of destinations is that of the offer.
        out.destinations.push_back({std::string(textOf(member(destination, "locationId"))),
                                    stringsOf(member(destination, "eligibleUnitUIDs"))});
      }
      break;
    case ActionKind::AnswerPendingChoice:
    case ActionKind::AssignCombatDamage:
      out.choiceId = textOf(member(action, "choiceId"));
      break;
  }
  return out;
}

}  // namespace lumenfall::duel
