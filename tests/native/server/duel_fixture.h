#pragma once
// Small positions of the practice duel for rule tests: a match past its mulligans with empty hands,
// boards and rune areas, to which each case adds only the cards it needs.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/catalog/starter_decks.h"
#include "server/duel/practice_duel.h"

namespace lumenfall::server::duel {

struct DuelFixture {
  static std::array<DuelSeatInput, 2> starterSeats() {
    const auto& catalog = DemoCatalog::instance();
    const auto decks = starterDecks(catalog);
    return {DuelSeatInput{"p-ada", "Ada", starterDeckPrintings(decks[0], catalog)},
            DuelSeatInput{"p-bo", "Bo", starterDeckPrintings(decks[1], catalog)}};
  }

  // Seat 0's main phase of turn 1, nothing in play, battlefields without powers ("misty-ford").
  static PracticeDuel playing(std::uint64_t seed = 7, int victoryScore = kVictoryScore) {
    PracticeDuel duel("m-test", starterSeats(), seed, victoryScore);
    for (int n = 0; n < 2; ++n) {
      const std::size_t owner = *duel.mulliganOwner();
      DuelCommand keep;
      keep.kind = ActionKind::mulligan;
      duel.apply(owner, keep);
    }
    for (auto& seat : duel.seats_) {
      seat.hand.clear();
      seat.runes.clear();
      seat.gold.clear();
      seat.pool = Pool{};
      seat.points = 0;
      seat.scoredThisTurn.clear();
    }
    duel.units_.clear();
    duel.gears_.clear();
    duel.turnPlayer_ = 0;
    duel.priority_ = 0;
    duel.turnNumber_ = 1;
    for (std::size_t i = 0; i < 2; ++i) setBattlefield(duel, i, "misty-ford");
    return duel;
  }

  static const DemoCard* card(const char* slug) { return DemoCatalog::instance().bySlug(slug); }

  static void setBattlefield(PracticeDuel& duel, std::size_t index, const char* slug) {
    duel.battlefields_[index].card = card(slug);
    duel.battlefields_[index].rules = rulesOf(*card(slug));
    duel.battlefields_[index].controller.reset();
  }

  static std::string give(PracticeDuel& duel, std::size_t seat, const char* slug) {
    std::string uid = duel.newUid("t");
    duel.seats_[seat].hand.push_back({uid, card(slug)});
    return uid;
  }

  static std::string unit(PracticeDuel& duel, std::size_t seat, const char* slug, int location, bool readied = true) {
    Unit u;
    u.uid = duel.newUid("u");
    u.card = card(slug);
    u.rules = rulesOf(*u.card);
    u.controller = seat;
    u.owner = seat;
    u.location = location;
    u.readied = readied;
    duel.units_.push_back(u);
    return u.uid;
  }

  static std::string rune(PracticeDuel& duel, std::size_t seat, const char* slug, bool readied = true) {
    std::string uid = duel.newUid("r");
    duel.seats_[seat].runes.push_back({uid, card(slug), std::max(0, rulesOf(*card(slug)).domain), readied});
    return uid;
  }

  // Energy, and power of one domain, already in a seat's pool from earlier in the turn.
  static void pool(PracticeDuel& duel, std::size_t seat, std::int64_t energy, int domain, std::int64_t power) {
    duel.seats_[seat].pool.energy = energy;
    duel.seats_[seat].pool.power.at(static_cast<std::size_t>(domain)) = power;
  }

  static void gold(PracticeDuel& duel, std::size_t seat) { duel.seats_[seat].gold.push_back({duel.newUid("g"), true}); }

  static void control(PracticeDuel& duel, int location, std::optional<std::size_t> seat) {
    duel.battlefields_[static_cast<std::size_t>(location - kBattlefieldOffset)].controller = seat;
  }

  static void points(PracticeDuel& duel, std::size_t seat, int points) { duel.seats_[seat].points = points; }

  // A spell of `seat` waiting on the chain, aimed at `target` when it has one.
  static void chain(PracticeDuel& duel, std::size_t seat, const char* slug, std::optional<std::string> target) {
    ChainItem item;
    item.itemId = duel.newUid("chain-");
    item.controller = seat;
    item.card = card(slug);
    item.cardUid = duel.newUid("c");
    item.effect = rulesOf(*item.card).effect;
    item.amount = rulesOf(*item.card).amount;
    item.target = std::move(target);
    duel.chain_.push_back(std::move(item));
    duel.priority_ = 1 - seat;
  }

  static std::string gear(PracticeDuel& duel, std::size_t seat, const char* slug, const std::string& host) {
    Gear g;
    g.uid = duel.newUid("e");
    g.card = card(slug);
    g.rules = rulesOf(*g.card);
    g.controller = seat;
    g.location = duel.unit(host) ? duel.unit(host)->location : baseOf(seat);
    g.host = host;
    duel.gears_.push_back(g);
    return g.uid;
  }

  // Sets the damage marked on a unit (dealt by the other seat).
  static void damage(PracticeDuel& duel, const std::string& uid, int amount) {
    Unit* u = duel.unitMut(uid);
    u->marks.clear();
    if (amount > 0) u->marks.push_back(DamageMark{amount, 1 - u->controller});
  }

  // Moves the match's clock on to at least these values, as if that much had happened.
  static void advanceClock(PracticeDuel& duel, std::int64_t stateVersion, std::int64_t eventSeq) {
    while (duel.eventSeq() < eventSeq) duel.emit("main-start", duel.turnPlayer_);
    duel.stateVersion_ = std::max(duel.stateVersion_, stateVersion);
  }

  // Changes what a hand card is without changing its uid: a difference only its owner can see.
  static void swapHandCard(PracticeDuel& duel, std::size_t seat, std::size_t index, const char* slug) {
    duel.seats_[seat].hand.at(index).card = card(slug);
  }

  // Changes every card of a deck, keeping the uids: nobody can see it.
  static void swapDeck(PracticeDuel& duel, std::size_t seat, const char* slug) {
    for (auto& c : duel.seats_[seat].deck) c.card = card(slug);
  }

  // Turns a deck's order upside down: nobody can see it.
  static void reverseDeck(PracticeDuel& duel, std::size_t seat) {
    std::reverse(duel.seats_[seat].deck.begin(), duel.seats_[seat].deck.end());
  }
};

}  // namespace lumenfall::server::duel
