// The payment the service makes for a protocol v2 `play`: exactly the cost, the fewest runes and gold,
// energy first from a rune that is recycled anyway, and no rune recycled that the cost does not need.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/v2/v2_adapter.h"
#include "tests/native/server/duel_fixture.h"

namespace lumenfall::server::duel {
namespace {

// Domain numbers as the pool, the runes and the payments in these tests carry them.
constexpr int kEmber = 0;
constexpr int kStone = 3;

// What became of each rune: 'R' still readied, 'E' exhausted, 'X' recycled into the rune deck.
std::string runeFates(const PracticeDuel& duel, const std::vector<std::string>& uids) {
  // Writes one letter per uid in the order given, so the result lines up with the letters of a
  // case's runes. X is inferred from the uid being gone from seat 0's runes.
  std::string out;
  for (const auto& uid : uids) {
    const auto& runes = duel.seat(0).runes;
    const auto it = std::find_if(runes.begin(), runes.end(), [&](const Rune& r) { return r.uid == uid; });
    out += it == runes.end() ? 'X' : it->readied ? 'R' : 'E';
  }
  return out;
}

std::int64_t powerInPool(const Pool& pool) {
  // Adds up the power of each domain, so a leftover shows whichever domain it belongs to.
  std::int64_t total = 0;
  for (const auto value : pool.power) total += value;
  return total;
}

TEST(PracticePayment, AV2PlayIsPaidExactlyWithTheFewestResources) {
  struct Case {
    const char* why;
    const char* card;   // ember-drake costs 5 energy and 1 ember power, basalt-colossus 6 and 1 stone, cinder-pup 1
    const char* runes;  // a letter a rune: E ember, S stone; lower case when already exhausted this turn
    int gold;
    std::int64_t poolEnergy;  // in the pool before the play, with ember power
    std::int64_t poolEmberPower;
    const char* fates;  // per rune, as runeFates writes them
    int goldLeft;
    std::int64_t energyLeft;
  };
  // Take "eESSSSS" for 5 energy and 1 ember power: the readied ember rune and four stone runes
  // give the energy, then that ember rune is recycled, which touches five runes. Recycling the
  // spent one instead would need five others for energy and touch six. Hence "EXEEEER".
  const std::vector<Case> cases = {
      {"one of two ember runes gives energy, then the power; four stone runes the rest of the energy", "ember-drake",
       "SSSSEE", 0, 0, 0, "EEEEXR", 0, 0},
      {"a cost without power recycles nothing and exhausts a rune of another domain first", "cinder-pup", "ES", 0, 0, 0,
       "RE", 0, 0},
      {"an ember rune spent earlier gives the power, five stone runes the energy", "ember-drake", "eSSSSS", 0, 0, 0,
       "XEEEEE", 0, 0},
      {"a readied ember rune pays energy and power; the spent one and a stone rune stay", "ember-drake", "eESSSSS", 0,
       0, 0, "EXEEEER", 0, 0},
      {"a rune that pays energy and power beats gold and a sixth rune", "ember-drake", "SSSSSE", 1, 0, 0, "EEEERX", 1,
       0},
      {"without an ember rune gold gives the power, and no stone rune is recycled", "ember-drake", "SSSSSS", 1, 0, 0,
       "EEEEER", 0, 0},
      {"ember power already in the pool is spent and nothing is recycled", "ember-drake", "ESSSSS", 0, 0, 1, "REEEEE",
       0, 0},
      {"energy in the pool is spent before any rune", "cinder-pup", "E", 0, 2, 0, "R", 0, 1},
      {"with the energy in the pool, the spent ember rune is recycled and the readied ones stay", "ember-drake", "EeE",
       0, 5, 0, "RXR", 0, 0},
      {"with the energy in the pool, gold pays the power before a readied rune is recycled", "ember-drake", "E", 1, 5,
       0, "R", 0, 0},
      {"with the energy in the pool and no gold, a readied ember rune is recycled without exhausting it", "ember-drake",
       "ES", 0, 5, 0, "XR", 0, 0},
      {"six stone runes for 6 energy and 1 stone power: the recycled one gives its energy first", "basalt-colossus",
       "SSSSSS", 0, 0, 0, "XEEEEE", 0, 0},
  };
  for (const auto& c : cases) {
    PracticeDuel duel = DuelFixture::playing();
    const std::string card = DuelFixture::give(duel, 0, c.card);
    std::vector<std::string> runes;
    for (const char* letter = c.runes; *letter != 0; ++letter) {
      const bool ember = *letter == 'E' || *letter == 'e';
      const bool readied = *letter == 'E' || *letter == 'S';
      // An upper-case letter makes a readied rune and a lower-case one an exhausted rune. Uids are
      // kept in the order of the letters, which the comparison with fates depends on.
      runes.push_back(DuelFixture::rune(duel, 0, ember ? "ember-rune" : "stone-rune", readied));
    }
    for (int n = 0; n < c.gold; ++n) DuelFixture::gold(duel, 0);
    DuelFixture::pool(duel, 0, c.poolEnergy, kEmber, c.poolEmberPower);

    // One play command has to cover the whole cost, so unlike in the engine's own flow no payment
    // may be left open afterwards.
    const auto verdict = v2::applyCommand(
        duel, 0,
        {{"type", "play"}, {"commandId", "c-1"}, {"stateVersion", duel.stateVersion()}, {"cardObjectId", card}});
    ASSERT_TRUE(verdict.accepted) << c.why << ": " << verdict.rejection;
    EXPECT_FALSE(duel.pendingPayment()) << c.why;
    EXPECT_EQ(runeFates(duel, runes), c.fates) << c.why;
    EXPECT_EQ(duel.seat(0).gold.size(), static_cast<std::size_t>(c.goldLeft)) << c.why;
    // Energy may remain where the pool held more than the cost: 2 in the pool for a cost of 1
    // leaves 1. Power must always come out at zero.
    EXPECT_EQ(duel.seat(0).pool.energy, c.energyLeft) << c.why;
    EXPECT_EQ(powerInPool(duel.seat(0).pool), 0) << c.why << ": no power left floating";
    const auto& hand = duel.seat(0).hand;
    EXPECT_TRUE(std::none_of(hand.begin(), hand.end(), [&](const Card& h) { return h.uid == card; })) << c.why;
  }
}

TEST(PracticePayment, ACostThatCannotBePaidHasNoPlan) {
  PracticeDuel duel = DuelFixture::playing();
  // A copy of the seat is changed, not the duel, since paymentPlan works from a seat and a payment
  // alone.
  Seat seat = duel.seat(0);
  // One readied and one exhausted stone rune: together they can give 1 energy, but 2 stone power,
  // because a spent rune can still be recycled.
  seat.runes = {{"r-1", DuelFixture::card("stone-rune"), kStone, true},
                {"r-2", DuelFixture::card("stone-rune"), kStone, false}};
  const struct {
    const char* why;
    std::int64_t energy;
    std::int64_t power;
    int domain;
  } cases[] = {
      {"more energy than readied runes", 2, 0, kStone},
      {"power of a domain without runes or gold", 0, 1, kEmber},
      {"more stone power than stone runes", 0, 3, kStone},
  };
  for (const auto& c : cases) {
    // Each case goes one step past what the seat has: 2 energy against 1, ember power with no
    // source, and 3 stone power against 2.
    const PendingPayment payment{"pay-1", 0, c.energy, c.power, c.domain, {}};
    EXPECT_FALSE(paymentPlan(seat, payment)) << c.why;
  }
  // Sits exactly at the limit: r-1 is exhausted for the 1 energy, then both runes are recycled for
  // the 2 power. It can be paid only because one rune may give both.
  const PendingPayment payable{"pay-1", 0, 1, 2, kStone, {}};
  const auto plan = paymentPlan(seat, payable);
  ASSERT_TRUE(plan);
  // The closing step has to name the payment it settles, so the plan can be applied command by
  // command.
  EXPECT_EQ(plan->back().kind, ActionKind::payPending);
  EXPECT_EQ(plan->back().paymentId, "pay-1");
}

}  // namespace
}  // namespace lumenfall::server::duel
