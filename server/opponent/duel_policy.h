#pragma once
// The practice opponent's quick judgement: a command for a seat from what that seat may see (its own
// hand, the public table, the other seat's card counts), used both to play out guessed copies of the match
// and whenever the search has no time. It never reads the other seat's hand or any deck order, so it is
// safe on the real match as well as on a guessed copy.
#include <optional>
#include <string>
#include <vector>

#include "server/duel/practice_duel.h"

namespace lumenfall::server::opponent {

// Combat damage split lethal first: every target gets the one point it must, then the kills that are
// worth most are paid in full (a small target killed beats a large one merely hurt), and the rest goes to
// the most valuable target left alive.
duel::DuelCommand lethalFirstAllocation(const duel::PracticeDuel& match, const duel::PendingChoice& choice);

// The next step of a payment the seat owes, spending nothing it does not need: power from gold first,
// then from runes of the cost's domain already exhausted for energy, a readied rune last; energy from runes
// of the domain when they will be recycled anyway. None when the seat owes nothing.
std::optional<duel::DuelCommand> paymentStep(const duel::PracticeDuel& match, std::size_t seat);

// Which opening cards to send back: the ones too dear to play in the first turns, at most two.
std::vector<std::string> mulliganPicks(const duel::PracticeDuel& match, std::size_t seat);

// The seat's sensible command right now; none when it cannot act.
std::optional<duel::DuelCommand> policyCommand(const duel::PracticeDuel& match, std::size_t seat);

}  // namespace lumenfall::server::opponent
