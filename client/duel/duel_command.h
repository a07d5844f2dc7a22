// Duel commands: what the client asks the server to do, one record per action kind. Checked under
// the payment-only profile or under "duel-command-v3-actions-1", which adds the window family.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/value_checks.h"
#include "client/duel/duel_vocabulary.h"

namespace lumenfall::duel {

// One step of a payment plan: power from `from` (a domain or "any") towards requirement
// `requirementIndex` of the resolved cost.
struct PlanEntry {
  std::int64_t requirementIndex = 0;
  std::string from;
  std::int64_t amount = 0;
};

struct ChoiceAnswer {
  std::string promptId;
  std::vector<std::string> optionIds;
};

struct DamageAssignment {
  std::string unitObjectId;
  std::int64_t amount = 0;
};

struct DuelCommand {
  CommandType type = CommandType::Mulligan;

  // The fields of `type`; those of other types stay empty.
  std::vector<std::string> selectedUIDs;       // mulligan
  std::string uid;                             // rune-energy, rune-power, gold-power
  std::string paymentId;                       // pay-pending
  std::optional<std::vector<PlanEntry>> plan;  // pay-pending, sent as {"power": [...]}
  std::string cardUID;                         // play-card
  std::string sourceObjectId;                  // activate-ability
  std::string abilityOptionId;                 // activate-ability
  std::string windowId;                        // play-card, activate-ability, passes, end-turn, standard-move
  std::vector<std::string> unitUIDs;           // standard-move
  std::string destinationLocationId;           // standard-move
  std::string choiceId;                        // answer-pending-choice, assign-combat-damage
  std::vector<ChoiceAnswer> answers;           // answer-pending-choice
  std::vector<DamageAssignment> assignments;   // assign-combat-damage
};

// Whether `command` is a valid duel command under `profile`. Pure; never throws.
bool checkDuelCommand(const core::Json& command, CommandProfile profile);
std::optional<DuelCommand> readDuelCommand(const core::Json& command, CommandProfile profile);
// The wire form: exactly the keys of the command's type.
core::Json toJson(const DuelCommand& command);

}  // namespace lumenfall::duel
