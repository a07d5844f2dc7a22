// Protocol v2 commands played on the practice engine. A v2 `play` is one step for the player: the
// engine's choose-then-pay sequence runs here, on a copy, and is kept only when all of it succeeds.
#include <set>

#include "server/protocol/error_texts.h"
#include "server/v2/v2_adapter.h"

namespace lumenfall::server::v2 {
namespace {

using duel::ActionKind;
using duel::DuelCommand;
using duel::PracticeDuel;

// A refusal's text is shown to the player as it stands.
const std::string kNotOffered(texts::kActionUnavailable);
const std::string kMalformed(texts::kMalformedCommand);
constexpr const char* kStale = "牌桌状态已更新，请重新选择。";

const duel::Offer* offerOf(const std::vector<duel::Offer>& offers, ActionKind kind) {
  for (const auto& offer : offers) {
    if (offer.kind == kind && offer.enabled) return &offer;
  }
  return nullptr;
}

std::optional<std::string> text(const Json& command, const char* key) {
  const auto it = command.find(key);
  if (it == command.end() || !isNonBlank(*it)) return std::nullopt;
  return it->get<std::string>();
}

// Pays a pending cost with the engine's plan: the exact cost, nothing left floating in the pool.
bool payPending(PracticeDuel& duel, std::size_t seat) {
  const auto plan = duel::paymentPlan(duel.seat(seat), *duel.pendingPayment());
  if (!plan) return false;
  for (const auto& step : *plan) {
    if (!duel.apply(seat, step).ok) return false;
  }
  return !duel.pendingPayment();
}

bool answerChoice(PracticeDuel& duel, std::size_t seat, const std::string& option) {
  DuelCommand command;
  command.kind = ActionKind::answerChoice;
  command.choiceId = duel.pendingChoice()->choiceId;
  command.answers = {{duel.pendingChoice()->promptId, {option}}};
  return duel.apply(seat, command).ok;
}

// The object id a `choose` answer or a play target names.
std::optional<std::string> pickedId(const Json& element) {
  if (element.is_string()) return element.get<std::string>();
  if (element.is_object() && element.contains("objectId") && isNonBlank(element["objectId"])) {
    return element["objectId"].get<std::string>();
  }
  return std::nullopt;
}

CommandVerdict run(PracticeDuel& duel, std::size_t seat, const Json& command, const std::string& type) {
  const auto offers = duel.offersFor(seat);
  DuelCommand step;
  step.windowId = duel.windowId();
  if (type == "pass") {
    const auto* pass = offerOf(offers, ActionKind::passPriority);
    if (!pass) pass = offerOf(offers, ActionKind::passFocus);
    if (!pass) return {false, kNotOffered};
    step.kind = pass->kind;
    return {duel.apply(seat, step).ok, kNotOffered};
  }
  if (type == "end-turn") {
    step.kind = ActionKind::endTurn;
    return {duel.apply(seat, step).ok, kNotOffered};
  }
  if (type == "concede") return {duel.concede(seat).ok, kNotOffered};
  if (type == "rune-energy" || type == "rune-power") {
    const auto rune = text(command, "runeObjectId");
    const auto entry = command.find("zoneEntryId");
    if (!rune || entry == command.end() || !isCount(*entry)) return {false, kMalformed};
    // Every object keeps zone entry 0 in the practice game: it never re-enters a zone while projected.
    if (*safeInteger(*entry) != 0) return {false, kStale};
    step.kind = type == "rune-energy" ? ActionKind::runeEnergy : ActionKind::runePower;
    step.uid = *rune;
    return {duel.apply(seat, step).ok, kNotOffered};
  }
  if (type == "mulligan") {
    const auto it = command.find("selectedObjectIds");
    if (it == command.end() || !it->is_array()) return {false, kMalformed};
    step.kind = ActionKind::mulligan;
    for (const auto& id : *it) {
      if (!isNonBlank(id)) return {false, kMalformed};
      step.uids.push_back(id.get<std::string>());
    }
    return {duel.apply(seat, step).ok, kNotOffered};
  }
  if (type == "move") {
    const auto object = text(command, "objectId");
    const auto to = command.find("to");
    if (!object || to == command.end() || !to->is_object()) return {false, kMalformed};
    const auto zone = text(*to, "zone");
    if (zone == "base" && text(*to, "playerId") == duel.seat(seat).playerId) {
      step.destination = duel::baseOf(seat);
    } else if (zone == "battlefield") {
      const auto location = text(*to, "locationId");
      for (std::size_t i = 0; i < 2; ++i) {
        if (location == duel.battlefields()[i].instanceId)
          step.destination = duel::kBattlefieldOffset + static_cast<int>(i);
      }
    }
    if (step.destination < 0) return {false, kNotOffered};
    step.kind = ActionKind::standardMove;
    step.uids = {*object};
    return {duel.apply(seat, step).ok, kNotOffered};
  }
  if (type == "play") {
    const auto card = text(command, "cardObjectId");
    if (!card) return {false, kMalformed};
    step.kind = ActionKind::playCard;
    step.uid = *card;
    if (!duel.apply(seat, step).ok) return {false, kNotOffered};
    const auto targets = command.find("targets");
    if (duel.pendingChoice() && targets != command.end()) {
      if (!targets->is_array() || targets->size() != 1) return {false, kMalformed};
      const auto target = pickedId((*targets)[0]);
      if (!target || !answerChoice(duel, seat, *target)) return {false, kNotOffered};
    }
    if (duel.pendingPayment() && !payPending(duel, seat)) return {false, kNotOffered};
    return {true, {}};
  }
  if (type == "choose") {
    const auto choice = text(command, "choiceId");
    if (!choice || !duel.pendingChoice() || duel.pendingChoice()->choiceId != *choice) return {false, kNotOffered};
    const auto answer = command.find("answer");
    if (answer == command.end()) return {false, kMalformed};
    const Json& element = answer->is_array() && answer->size() == 1 ? (*answer)[0] : *answer;
    const auto picked = pickedId(element);
    if (!picked || !answerChoice(duel, seat, *picked)) return {false, kNotOffered};
    if (duel.pendingPayment() && !payPending(duel, seat)) return {false, kNotOffered};
    return {true, {}};
  }
  if (type == "combat-damage") {
    const auto combat = text(command, "combatId");
    const auto assignments = command.find("assignments");
    if (!combat || assignments == command.end() || !assignments->is_array()) return {false, kMalformed};
    step.kind = ActionKind::assignDamage;
    step.choiceId = *combat;
    for (const auto& assignment : *assignments) {
      const auto unit = assignment.is_object() ? text(assignment, "unitObjectId") : std::nullopt;
      if (!unit || !assignment.contains("amount") || !isCount(assignment["amount"], 1)) return {false, kMalformed};
      step.assignments.emplace_back(*unit, *safeInteger(assignment["amount"]));
    }
    return {duel.apply(seat, step).ok, kNotOffered};
  }
  return {false, kNotOffered};
}

}  // namespace

CommandVerdict applyCommand(PracticeDuel& duel, std::size_t seat, const Json& command) {
  const auto type = text(command, "type");
  if (!type) return {false, kMalformed};
  if (duel.ended()) return {false, std::string(texts::kMatchEnded)};
  const auto version = command.find("stateVersion");
  if (version == command.end() || !isCount(*version)) return {false, kMalformed};
  if (*safeInteger(*version) != duel.stateVersion()) return {false, kStale};
  PracticeDuel trial = duel;
  const CommandVerdict verdict = run(trial, seat, command, *type);
  if (verdict.accepted) duel = std::move(trial);
  return verdict.accepted ? CommandVerdict{true, {}} : verdict;
}

}  // namespace lumenfall::server::v2
