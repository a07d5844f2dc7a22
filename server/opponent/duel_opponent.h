#pragma once
// How the practice opponent picks its next command in a duel. It reads only what its seat may see: its
// own offers and cards, and the public table. To look ahead it plays each candidate out in a few copies
// of the match in which everything it cannot see is guessed, both seats playing by the quick judgement of
// duel_policy.h, and keeps the candidate that fared best.
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "server/duel/practice_duel.h"
#include "server/opponent/duel_policy.h"

namespace lumenfall::server::opponent {

struct SearchSettings {
  int samplesPerCandidate = 4;  // guessed copies each candidate is played out in, at most
  int rolloutTurns = 2;         // the seat's own turns a playout runs into before the position is scored
  int rolloutSteps = 300;       // commands a playout takes at most
  // The search stops after this long and decides from what it has; zero means no limit (tests).
  std::chrono::milliseconds budget{120};
};

struct SearchReport {
  std::size_t candidates = 0;
  std::size_t playouts = 0;
};

// The concrete commands worth weighing: the quick judgement's pick first, then what the seat's enabled
// offers allow, in the offers' order. Payment offers are not listed: a payment is paid by `paymentStep`;
// an opening hand, a damage split and a look at the top card are left to the quick judgement alone.
std::vector<duel::DuelCommand> candidateCommands(const duel::PracticeDuel& match, std::size_t seat);

// How good the position is for `seat`: decisive at the end, otherwise points, board and cards.
double scorePosition(const duel::PracticeDuel& match, std::size_t seat);

// The cards the other seat's unseen hand and deck are guessed from: the published starter decks.
const std::vector<const DemoCard*>& guessedCards();

// The opponent's choice; none when the seat has nothing to do. The same public position and seed give
// the same choice whatever the hidden cards are, as long as the search is not cut short by the budget.
std::optional<duel::DuelCommand> chooseDuelCommand(const duel::PracticeDuel& match, std::size_t seat,
                                                   const SearchSettings& settings, std::uint64_t seed,
                                                   SearchReport* report = nullptr);

// The yardstick the opponent is measured against: any enabled offer at random (ending the turn less
// often, so that its matches move), completed at random. None when the seat cannot act.
std::optional<duel::DuelCommand> randomCommand(const duel::PracticeDuel& match, std::size_t seat,
                                               std::mt19937_64& random);

}  // namespace lumenfall::server::opponent
