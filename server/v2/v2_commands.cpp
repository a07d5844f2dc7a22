// Protocol v2 commands played on the practice engine. A v2 `play` is one step for the player: the
// engine's choose-then-pay sequence runs here, on a copy, and is kept only when all of it succeeds.
#include <algorithm>
#include <array>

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
// Tells the player that the table has changed and to choose again. It answers both an outdated
// stateVersion and a rune command whose zoneEntryId is not 0.
constexpr const char* kStale = "牌桌状态已更新，请重新选择。";

// Returns a pointer into `offers`, so the caller must keep that vector in a named variable while
// it uses the result. A disabled offer counts as absent.
const duel::Offer* offerOf(const std::vector<duel::Offer>& offers, ActionKind kind) {
  for (const auto& offer : offers) {
    if (offer.kind == kind && offer.enabled) return &offer;
  }
  return nullptr;
}

// A missing key and a blank value both give nullopt, so callers need one check to refuse either.
std::optional<std::string> text(const Json& command, const char* key) {
  const auto it = command.find(key);
  if (it == command.end() || !isNonBlank(*it)) return std::nullopt;
  return it->get<std::string>();
}

// Pays a pending cost with the engine's plan: the exact cost, nothing left floating in the pool.
bool payPending(PracticeDuel& duel, std::size_t seat) {
  // The caller must have checked that a payment is pending, because it is dereferenced here. If a
  // later step fails, the earlier ones stay applied to this duel; that is harmless only because
  // applyCommand passes in a copy and drops it on refusal.
  const auto plan = duel::paymentPlan(duel.seat(seat), *duel.pendingPayment());
  if (!plan) return false;
  for (const auto& step : *plan) {
    if (!duel.apply(seat, step).ok) return false;
  }
  return !duel.pendingPayment();
}

// Needs a pending choice: both its id and its prompt id are read from the duel, and the one option
// is sent as the whole answer to that prompt.
bool answerChoice(PracticeDuel& duel, std::size_t seat, const std::string& option) {
  DuelCommand command;
  command.kind = ActionKind::answerChoice;
  command.choiceId = duel.pendingChoice()->choiceId;
  command.answers = {{duel.pendingChoice()->promptId, {option}}};
  return duel.apply(seat, command).ok;
}

// The object id a `choose` answer or a play target names.
std::optional<std::string> pickedId(const Json& element) {
  // The bare string "u7" and the object {"objectId": "u7"} both give "u7"; anything else gives
  // nullopt.
  if (element.is_string()) return element.get<std::string>();
  if (element.is_object() && element.contains("objectId") && isNonBlank(element["objectId"])) {
    return element["objectId"].get<std::string>();
  }
  return std::nullopt;
}

// An engine step in the window the seat sees now.
DuelCommand windowed(const PracticeDuel& duel, ActionKind kind) {
  // The window id comes from the duel itself, not from the client. What ties a command to the
  // table the player saw is the stateVersion check in applyCommand.
  DuelCommand step;
  step.windowId = duel.windowId();
  step.kind = kind;
  return step;
}

CommandVerdict pass(PracticeDuel& duel, std::size_t seat, const Json&) {
  const auto offers = duel.offersFor(seat);
  // The client has one `pass` for two engine actions, so priority is tried first and focus second.
  // The refusal text is filled in even on success here and in the handlers below; applyCommand
  // clears it once the command is accepted.
  const auto* offer = offerOf(offers, ActionKind::passPriority);
  if (!offer) offer = offerOf(offers, ActionKind::passFocus);
  if (!offer) return {false, kNotOffered};
  return {duel.apply(seat, windowed(duel, offer->kind)).ok, kNotOffered};
}

CommandVerdict endTurn(PracticeDuel& duel, std::size_t seat, const Json&) {
  return {duel.apply(seat, windowed(duel, ActionKind::endTurn)).ok, kNotOffered};
}

CommandVerdict concede(PracticeDuel& duel, std::size_t seat, const Json&) {
  return {duel.concede(seat).ok, kNotOffered};
}

CommandVerdict useRune(PracticeDuel& duel, std::size_t seat, const Json& command, ActionKind kind) {
  const auto rune = text(command, "runeObjectId");
  const auto entry = command.find("zoneEntryId");
  // isCount has to pass before safeInteger is dereferenced on the next check.
  if (!rune || entry == command.end() || !isCount(*entry)) return {false, kMalformed};
  // Every object keeps zone entry 0 in the practice game: it never re-enters a zone while projected.
  if (*safeInteger(*entry) != 0) return {false, kStale};
  DuelCommand step = windowed(duel, kind);
  step.uid = *rune;
  return {duel.apply(seat, step).ok, kNotOffered};
}

CommandVerdict runeEnergy(PracticeDuel& duel, std::size_t seat, const Json& command) {
  return useRune(duel, seat, command, ActionKind::runeEnergy);
}

CommandVerdict runePower(PracticeDuel& duel, std::size_t seat, const Json& command) {
  return useRune(duel, seat, command, ActionKind::runePower);
}

CommandVerdict mulligan(PracticeDuel& duel, std::size_t seat, const Json& command) {
  const auto it = command.find("selectedObjectIds");
  if (it == command.end() || !it->is_array()) return {false, kMalformed};
  DuelCommand step = windowed(duel, ActionKind::mulligan);
  for (const auto& id : *it) {
    if (!isNonBlank(id)) return {false, kMalformed};
    step.uids.push_back(id.get<std::string>());
  }
  return {duel.apply(seat, step).ok, kNotOffered};
}

// The target zone is turned into the engine's single location number: the mover's own base, or
// kBattlefieldOffset plus the index of the battlefield. Naming the other player's base matches
// neither branch.
CommandVerdict move(PracticeDuel& duel, std::size_t seat, const Json& command) {
  const auto object = text(command, "objectId");
  const auto to = command.find("to");
  if (!object || to == command.end() || !to->is_object()) return {false, kMalformed};
  DuelCommand step = windowed(duel, ActionKind::standardMove);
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
  // A destination that neither branch set is expected to be negative here, which covers an unknown
  // zone, a foreign base and an unknown battlefield id.
  if (step.destination < 0) return {false, kNotOffered};
  step.uids = {*object};
  return {duel.apply(seat, step).ok, kNotOffered};
}

// Runs up to three engine steps: start the play, answer its target choice, pay its cost. A refusal
// after the first step leaves the passed duel half played, so this must run on the copy from
// applyCommand.
CommandVerdict play(PracticeDuel& duel, std::size_t seat, const Json& command) {
  const auto card = text(command, "cardObjectId");
  if (!card) return {false, kMalformed};
  DuelCommand step = windowed(duel, ActionKind::playCard);
  step.uid = *card;
  if (!duel.apply(seat, step).ok) return {false, kNotOffered};
  const auto targets = command.find("targets");
  // Targets sent for a card that asks for no choice are ignored. If the card asks and none were
  // sent, the play is still accepted with the choice left open, and a later `choose` command
  // answers it.
  if (duel.pendingChoice() && targets != command.end()) {
    if (!targets->is_array() || targets->size() != 1) return {false, kMalformed};
    const auto target = pickedId((*targets)[0]);
    if (!target || !answerChoice(duel, seat, *target)) return {false, kNotOffered};
  }
  if (duel.pendingPayment() && !payPending(duel, seat)) return {false, kNotOffered};
  return {true, {}};
}

CommandVerdict choose(PracticeDuel& duel, std::size_t seat, const Json& command) {
  const auto choice = text(command, "choiceId");
  if (!choice || !duel.pendingChoice() || duel.pendingChoice()->choiceId != *choice) return {false, kNotOffered};
  const auto answer = command.find("answer");
  if (answer == command.end()) return {false, kMalformed};
  // A one-element array is unwrapped, so ["u7"] and "u7" are the same answer. An array of two
  // stays an array, which pickedId turns down.
  const Json& element = answer->is_array() && answer->size() == 1 ? (*answer)[0] : *answer;
  const auto picked = pickedId(element);
  if (!picked || !answerChoice(duel, seat, *picked)) return {false, kNotOffered};
  // Answering can make a cost due, for example when a play was sent without its target, so the
  // payment is settled here just as in `play`.
  if (duel.pendingPayment() && !payPending(duel, seat)) return {false, kNotOffered};
  return {true, {}};
}

CommandVerdict combatDamage(PracticeDuel& duel, std::size_t seat, const Json& command) {
  const auto combat = text(command, "combatId");
  const auto assignments = command.find("assignments");
  if (!combat || assignments == command.end() || !assignments->is_array()) return {false, kMalformed};
  DuelCommand step = windowed(duel, ActionKind::assignDamage);
  // The combatId that the projection shows during the damage step is the engine's choice id, so it
  // goes back as choiceId.
  step.choiceId = *combat;
  for (const auto& assignment : *assignments) {
    const auto unit = assignment.is_object() ? text(assignment, "unitObjectId") : std::nullopt;
    if (!unit || !assignment.contains("amount") || !isCount(assignment["amount"], 1)) return {false, kMalformed};
    step.assignments.emplace_back(*unit, *safeInteger(assignment["amount"]));
  }
  return {duel.apply(seat, step).ok, kNotOffered};
}

// Every command kind the service runs, by its `type`; a kind not listed is refused as not offered. A new
// kind is a function above and one row here.
struct CommandKind {
  std::string_view type;
  CommandVerdict (*run)(PracticeDuel& duel, std::size_t seat, const Json& command);
};
// The array size is part of the type, so a new row also needs the 10 raised; an extra row alone
// does not compile.
constexpr std::array<CommandKind, 10> kCommandKinds = {{
    {"pass", pass},
    {"end-turn", endTurn},
    {"concede", concede},
    {"rune-energy", runeEnergy},
    {"rune-power", runePower},
    {"mulligan", mulligan},
    {"move", move},
    {"play", play},
    {"choose", choose},
    {"combat-damage", combatDamage},
}};

}  // namespace

// Checks run from cheap to costly: type, match end, state version, known kind, and only then the
// copy and the handler. An ended match is reported before the version, so an outdated command
// still learns that the match is over.
CommandVerdict applyCommand(PracticeDuel& duel, std::size_t seat, const Json& command) {
  const auto type = text(command, "type");
  if (!type) return {false, kMalformed};
  if (duel.ended()) return {false, std::string(texts::kMatchEnded)};
  const auto version = command.find("stateVersion");
  if (version == command.end() || !isCount(*version)) return {false, kMalformed};
  // The version must match exactly, for every kind including `concede`: a command made at version
  // 41 is refused once the duel is at 42.
  if (*safeInteger(*version) != duel.stateVersion()) return {false, kStale};
  const auto kind =
      std::find_if(kCommandKinds.begin(), kCommandKinds.end(), [&](const CommandKind& k) { return k.type == *type; });
  if (kind == kCommandKinds.end()) return {false, kNotOffered};
  // Handlers may stop halfway through several engine steps. Working on a copy means that a refusal
  // leaves the real duel, its version and its events untouched.
  PracticeDuel trial = duel;
  const CommandVerdict verdict = kind->run(trial, seat, command);
  // Assigning replaces the contents of the duel but not the object, so a reference to the duel
  // itself stays valid. References to its units, events or choices taken before this call do not.
  if (verdict.accepted) duel = std::move(trial);
  return verdict.accepted ? CommandVerdict{true, {}} : verdict;
}

}  // namespace lumenfall::server::v2
