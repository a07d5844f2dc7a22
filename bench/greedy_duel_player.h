#pragma once
// The yardstick the practice opponent has to beat: a greedy player. It plays the dearest card it can
// pay for, aims damage at the enemy it kills (or the largest), contests a battlefield whenever its ready
// units win the fight there (an empty one always), splits combat damage to kill first, answers a fight
// with the spell that kills or saves, and ends its turn only when nothing useful is left. Like the
// opponent, it decides from its own offers, its own hand and the public table.
#include <optional>

#include "server/duel/practice_duel.h"

namespace lumenfall::bench {

// None when the seat cannot act.
std::optional<server::duel::DuelCommand> greedyCommand(const server::duel::PracticeDuel& match, std::size_t seat);

}  // namespace lumenfall::bench
