// A copy of the match as one seat can know it, for an opponent that looks ahead without seeing more than
// its own projection shows.
#include <algorithm>

#include "server/duel/practice_duel.h"

namespace lumenfall::server::duel {

PracticeDuel PracticeDuel::sampledFor(std::size_t viewer, std::uint64_t seed,
                                      const std::vector<const DemoCard*>& guesses) const {
  PracticeDuel copy = *this;
  copy.events_.clear();
  copy.random_.seed(seed);
  const std::size_t other = 1 - viewer;
  // Every hidden order is first put in a fixed one (by uid), so that the copy depends on the seed and the
  // cards, never on where a card really lies.
  const auto byUid = [](const auto& a, const auto& b) { return a.uid < b.uid; };
  for (Seat& seat : copy.seats_) {
    std::sort(seat.deck.begin(), seat.deck.end(), byUid);
    std::sort(seat.runeDeck.begin(), seat.runeDeck.end(), byUid);
  }
  // The viewer knows its own cards but not their order in the deck.
  std::shuffle(copy.seats_[viewer].deck.begin(), copy.seats_[viewer].deck.end(), copy.random_);
  std::shuffle(copy.seats_[viewer].runeDeck.begin(), copy.seats_[viewer].runeDeck.end(), copy.random_);
  // Of the other seat only the counts are known; the cards are guessed. Uids stay, so the copy's objects
  // keep the names the viewer's commands use.
  Seat& seat = copy.seats_[other];
  for (auto* zone : {&seat.hand, &seat.deck}) {
    for (auto& card : *zone) {
      if (!guesses.empty()) card.card = guesses[copy.random_() % guesses.size()];
    }
  }
  std::shuffle(seat.deck.begin(), seat.deck.end(), copy.random_);
  std::shuffle(seat.runeDeck.begin(), seat.runeDeck.end(), copy.random_);
  return copy;
}

}  // namespace lumenfall::server::duel
