// The turn state: phase, priority, the pending payment, and the "lumenfall-duel-v3-actions-1"
// extension (chain, pending choice, execution).
#include <unordered_set>

#include "client/duel/json_access.h"
#include "client/duel/projection_checks.h"

namespace lumenfall::duel::detail {
namespace {

using namespace std::string_view_literals;

// Keys are matched exactly, so each list fixes one form of the frame: a frame carrying chain,
// pendingChoice or execution fails the plain check, and one lacking any of the three fails the
// extended check.
constexpr std::array kFrameKeys = {"phase"sv,         "turnNumber"sv, "turnPlayerId"sv,  "priorityPlayerId"sv,
                                   "focusPlayerId"sv, "stateOpen"sv,  "pendingPayment"sv};
constexpr std::array kExtendedFrameKeys = {"phase"sv,         "turnNumber"sv, "turnPlayerId"sv,   "priorityPlayerId"sv,
                                           "focusPlayerId"sv, "stateOpen"sv,  "pendingPayment"sv, "chain"sv,
                                           "pendingChoice"sv, "execution"sv};
// Shared by the "play-choices" and "effect-choices" kinds, which have the same shape.
constexpr std::array kPromptChoiceKeys = {"active"sv, "choiceId"sv, "kind"sv, "prompts"sv};
constexpr std::array kCombatChoiceKeys = {"active"sv, "choiceId"sv, "kind"sv,   "fieldLocationId"sv,
                                          "side"sv,   "budget"sv,   "targets"sv};
constexpr std::array kPromptKeys = {"promptId"sv, "kind"sv, "minSelections"sv, "maxSelections"sv, "options"sv};

bool isTrue(const Json& value) {
  return value.is_boolean() && value.get<bool>();
}

bool isNullOrRosterId(const Json& value, const Seats& seats) {
  return value.is_null() || seats.isRosterId(value);
}

// Either {active: true} (a payment this viewer may not inspect) or the full details, which only a
// seated viewer receives.
bool checkPendingPayment(const Json& payment, const Seats& seats) {
  // A payment is either null in the frame or active, so {"active": false} is refused here;
  // checkFrame handles null before calling.
  if (!isTrue(member(payment, "active"))) return false;
  // The bare form passes for seated and unseated viewers alike, while the detailed form below also
  // requires a viewer seat.
  if (core::hasExactKeys(payment, {"active"})) return true;
  return core::hasExactKeys(payment, {"active", "paymentId", "resolvedCost"}) && seats.viewerSeat.has_value() &&
         core::isNonBlank(member(payment, "paymentId")) && checkResolvedCost(member(payment, "resolvedCost"));
}

// Holds the card list to the counts the chain itself states. With itemCount 3 and pendingCount 1,
// the list needs exactly three cards, one "pending" and two "finalized"; any other split fails.
bool checkChainCards(const Json& cards, std::int64_t itemCount, std::int64_t pendingCount, const Seats& seats) {
  if (!cards.is_array() || static_cast<std::int64_t>(itemsOf(cards).size()) != itemCount) {
    return false;
  }
  std::int64_t pending = 0;
  for (const Json& card : itemsOf(cards)) {
    if (!core::hasExactKeys(card, {"cardId", "controllerPlayerId", "status"}) ||
        !core::isNonBlank(member(card, "cardId")) || !seats.isRosterId(member(card, "controllerPlayerId")) ||
        !core::isOneOf(member(card, "status"), {"pending", "finalized"})) {
      return false;
    }
    // The status is already known to be one of the two allowed words, so every card not counted
    // here is finalized.
    if (textEquals(member(card, "status"), "pending")) ++pending;
  }
  return pending == pendingCount;
}

bool checkChain(const Json& chain, const Seats& seats) {
  const Json& active = member(chain, "active");
  if (!active.is_boolean()) return false;
  // An inactive chain may carry nothing besides the flag, so leftover counts or cards make it
  // invalid.
  if (!active.get<bool>()) return core::hasExactKeys(chain, {"active"});
  if (!core::hasAllowedKeys(chain, {"active", "itemCount", "pendingCount"}, {"cards"})) return false;
  const Json& itemCount = member(chain, "itemCount");
  const Json& pendingCount = member(chain, "pendingCount");
  // The type tests come first so that countOf reads only values already accepted as counts. An
  // active chain has at least one item, and its pending items are a subset of them.
  if (!core::isPositiveCount(itemCount) || !core::isCount(pendingCount) || countOf(pendingCount) > countOf(itemCount)) {
    return false;
  }
  const Json& cards = member(chain, "cards");
  // The card list is optional, and without it the counts stand alone. Only a missing key reads as
  // discarded: "cards": null is present, goes on to checkChainCards and fails there as a
  // non-array.
  return cards.is_discarded() || checkChainCards(cards, countOf(itemCount), countOf(pendingCount), seats);
}

// Requires at least one option and ids that are unique within this prompt. The set holds views
// into the JSON text, which is enough because it does not outlive the call.
bool checkOptions(const Json& options) {
  if (!options.is_array() || itemsOf(options).empty()) return false;
  std::unordered_set<std::string_view> ids;
  for (const Json& option : itemsOf(options)) {
    if (!core::hasExactKeys(option, {"id", "label"}) || !core::isNonBlank(member(option, "id")) ||
        !core::isNonBlank(member(option, "label")) || !ids.insert(textOf(member(option, "id"))).second) {
      return false;
    }
  }
  return true;
}

bool checkPrompt(const Json& prompt) {
  if (!core::hasExactKeys(prompt, kPromptKeys) || !core::isNonBlank(member(prompt, "promptId")) ||
      !core::isOneOf(member(prompt, "kind"), kPromptKindNames)) {
    return false;
  }
  const Json& minSelections = member(prompt, "minSelections");
  const Json& maxSelections = member(prompt, "maxSelections");
  const Json& options = member(prompt, "options");
  // Each option can be picked at most once, so the upper bound may not exceed the number of
  // options. With three options, a range of 1 to 3 passes, 1 to 4 fails, and 2 to 1 fails on the
  // order of the bounds.
  return core::isCount(minSelections) && core::isCount(maxSelections) &&
         countOf(minSelections) <= countOf(maxSelections) && checkOptions(options) &&
         countOf(maxSelections) <= static_cast<std::int64_t>(itemsOf(options).size());
}

// The kind was already matched by checkPendingChoice, so it is not tested again here. At least one
// prompt is required.
bool checkPromptChoice(const Json& choice) {
  const Json& prompts = member(choice, "prompts");
  if (!core::hasExactKeys(choice, kPromptChoiceKeys) || !core::isNonBlank(member(choice, "choiceId")) ||
      !prompts.is_array() || itemsOf(prompts).empty()) {
    return false;
  }
  // Prompt ids must be unique across the choice, whereas option ids are compared only inside their
  // own prompt.
  std::unordered_set<std::string_view> promptIds;
  for (const Json& prompt : itemsOf(prompts)) {
    if (!checkPrompt(prompt) || !promptIds.insert(textOf(member(prompt, "promptId"))).second) {
      return false;
    }
  }
  return true;
}

// Unlike a prompt choice, this one may have an empty target list.
bool checkCombatChoice(const Json& choice, const Seats& seats) {
  const Json& targets = member(choice, "targets");
  if (!core::hasExactKeys(choice, kCombatChoiceKeys) || !core::isNonBlank(member(choice, "choiceId")) ||
      !core::isNonBlank(member(choice, "fieldLocationId")) ||
      !core::isOneOf(member(choice, "side"), kCombatSideNames) || !core::isCount(member(choice, "budget")) ||
      !targets.is_array()) {
    return false;
  }
  std::unordered_set<std::string_view> units;
  for (const Json& target : itemsOf(targets)) {
    const Json& unit = member(target, "unitObjectId");
    // A target must be a unit, so an id that belongs to a player of the roster is refused. The
    // duplicate test comes last, after the id is known to be non-blank.
    if (!core::hasExactKeys(target, {"unitObjectId", "lethalNeed"}) || !core::isNonBlank(unit) ||
        seats.isRosterId(unit) || !core::isPositiveCount(member(target, "lethalNeed")) ||
        !units.insert(textOf(unit)).second) {
      return false;
    }
  }
  return true;
}

// Accepts three levels of detail: null when nothing is pending, the bare active flag for any
// viewer, and the full choice for a seated viewer only. A kind outside the three handled below is
// rejected rather than ignored.
bool checkPendingChoice(const Json& choice, const Seats& seats) {
  if (choice.is_null()) return true;
  if (!isTrue(member(choice, "active"))) return false;
  if (core::hasExactKeys(choice, {"active"})) return true;
  if (!seats.viewerSeat) return false;
  const Json& kind = member(choice, "kind");
  if (core::isOneOf(kind, {"play-choices", "effect-choices"})) return checkPromptChoice(choice);
  if (textEquals(kind, "combat-allocation")) return checkCombatChoice(choice, seats);
  return false;
}

// Checks the three extra members one by one, then the rule that ties the chain to stateOpen.
// checkFrame has already confirmed that stateOpen is a boolean.
bool checkExtension(const Json& frame, const Seats& seats) {
  const Json& chain = member(frame, "chain");
  const Json& execution = member(frame, "execution");
  if (!checkChain(chain, seats) || !checkPendingChoice(member(frame, "pendingChoice"), seats) ||
      !core::hasExactKeys(execution, {"status"}) ||
      !core::isOneOf(member(execution, "status"), kExecutionStatusNames)) {
    return false;
  }
  // Rules state cannot be open while a chain is still resolving.
  return !(isTrue(member(chain, "active")) && isTrue(member(frame, "stateOpen")));
}

}  // namespace

// Accepts a cost with an empty power list, which is then energy alone. Otherwise each requirement
// names one to six distinct domains and a positive amount; the pool key "any" is not a domain name
// and is refused.
bool checkResolvedCost(const Json& cost) {
  const Json& energy = member(cost, "energy");
  const Json& power = member(cost, "power");
  if (!core::hasExactKeys(cost, {"energy", "power"}) || !core::isCount(energy) || !power.is_array()) {
    return false;
  }
  // Starting from the energy makes addSafely judge the energy and all power amounts as one sum, so
  // amounts that are acceptable singly can still fail together.
  double total = numberOf(energy);
  for (const Json& requirement : itemsOf(power)) {
    const Json& domains = member(requirement, "allowedDomains");
    const Json& amount = member(requirement, "amount");
    if (!core::hasExactKeys(requirement, {"allowedDomains", "amount"}) || !domains.is_array() ||
        itemsOf(domains).empty() || itemsOf(domains).size() > kDomainNames.size() || !core::isDistinct(domains) ||
        !core::isPositiveCount(amount) || !core::addSafely(total, numberOf(amount))) {
      return false;
    }
    for (const Json& domain : itemsOf(domains)) {
      if (!core::isOneOf(domain, kDomainNames)) return false;
    }
  }
  return true;
}

// Compares by position, not as sets: allowedDomains of ["Ember", "Tide"] and ["Tide", "Ember"]
// count as different, and so do the same requirements listed in another order. Domain names and
// extra keys are not examined here, which is the job of checkResolvedCost.
bool resolvedCostsEqual(const Json& a, const Json& b) {
  const Json::array_t& powerA = itemsOf(member(a, "power"));
  const Json::array_t& powerB = itemsOf(member(b, "power"));
  // Equal list lengths are established before the loop, since it indexes both lists with the same
  // i; the domain lists below get the same treatment.
  if (!core::isCount(member(a, "energy")) || !numberEquals(member(b, "energy"), numberOf(member(a, "energy"))) ||
      powerA.size() != powerB.size()) {
    return false;
  }
  for (std::size_t i = 0; i < powerA.size(); ++i) {
    const Json& amount = member(powerA[i], "amount");
    const Json::array_t& domainsA = itemsOf(member(powerA[i], "allowedDomains"));
    const Json::array_t& domainsB = itemsOf(member(powerB[i], "allowedDomains"));
    if (!core::isCount(amount) || !numberEquals(member(powerB[i], "amount"), numberOf(amount)) ||
        domainsA.size() != domainsB.size()) {
      return false;
    }
    for (std::size_t d = 0; d < domainsA.size(); ++d) {
      if (!domainsA[d].is_string() || !textEquals(domainsB[d], textOf(domainsA[d]))) return false;
    }
  }
  return true;
}

// Returns true only if the whole frame is valid, and writes to facts only in that case; after a
// false result the caller's facts are unchanged.
bool checkFrame(const Json& frame, const Seats& seats, bool extended, FrameFacts& facts) {
  if (!(extended ? core::hasExactKeys(frame, kExtendedFrameKeys) : core::hasExactKeys(frame, kFrameKeys))) {
    return false;
  }
  const std::optional<Phase> phase = enumNamed<Phase>(member(frame, "phase"), kPhaseNames);
  const Json& turnNumber = member(frame, "turnNumber");
  const Json& priority = member(frame, "priorityPlayerId");
  const Json& payment = member(frame, "pendingPayment");
  // The phase is tested first because the rules below dereference it.
  if (!phase || !core::isPositiveCount(turnNumber) || !seats.isRosterId(member(frame, "turnPlayerId")) ||
      !isNullOrRosterId(priority, seats) || !isNullOrRosterId(member(frame, "focusPlayerId"), seats) ||
      !member(frame, "stateOpen").is_boolean()) {
    return false;
  }
  if (!payment.is_null() && !checkPendingPayment(payment, seats)) return false;
  // Before the turn starts nobody can hold priority and nothing can be owed. An ended match is
  // held to less: it may still name a priority player but may not have a pending payment.
  if (*phase == Phase::AwaitingTurnStart && !(priority.is_null() && payment.is_null())) return false;
  if (*phase == Phase::Ended && !payment.is_null()) return false;
  if (extended && !checkExtension(frame, seats)) return false;
  facts.phase = *phase;
  facts.turnNumber = countOf(turnNumber);
  return true;
}

}  // namespace lumenfall::duel::detail
