// The practice opponent's own decision rules on small positions: combat damage goes to kills first, and
// a cost is paid without giving up a rune it did not have to.
#include <gtest/gtest.h>

#include <set>

#include "server/opponent/duel_opponent.h"
#include "tests/native/server/duel_fixture.h"

namespace lumenfall::server::testing {
namespace {

namespace rules = ::lumenfall::server::duel;
using rules::ActionKind;
using rules::DuelFixture;

opponent::SearchSettings quickSearch() {
  opponent::SearchSettings settings;
  settings.samplesPerCandidate = 2;
  settings.budget = std::chrono::milliseconds(0);
  return settings;
}

rules::DuelCommand windowed(const rules::PracticeDuel& duel, ActionKind kind) {
  rules::DuelCommand command;
  command.kind = kind;
  command.windowId = duel.windowId();
  return command;
}

TEST(PracticeOpponentDecisions, CombatDamageKillsWhatItCanBeforeHurtingTheRest) {
  struct Case {
    const char* name;
    std::vector<const char*> attackers;
    std::vector<const char*> defenders;
    std::set<std::size_t> killed;  // indexes into defenders
  };
  const Case cases[] = {
      // Five damage cannot kill the serpent; spent on it first, nothing would die.
      {"two small kills beat hurting a large unit",
       {"slag-brute"},
       {"brine-serpent", "starlit-duelist", "starlit-duelist"},
       {1, 2}},
      {"enough for everything kills everything", {"slag-brute", "cinder-pup"}, {"brine-serpent", "cinder-pup"}, {0, 1}},
      // Cheapest kills first would take the pup and the apprentice; the hauler is worth more than the apprentice.
      {"the kills worth most within the damage",
       {"slag-brute"},
       {"cinder-pup", "quarry-hauler", "forge-apprentice"},
       {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rules::PracticeDuel duel = DuelFixture::playing();
    const int field = rules::kBattlefieldOffset;
    std::vector<std::string> attackers, defenders;
    for (const char* slug : c.attackers) attackers.push_back(DuelFixture::unit(duel, 0, slug, rules::baseOf(0)));
    for (const char* slug : c.defenders) defenders.push_back(DuelFixture::unit(duel, 1, slug, field));
    auto attack = windowed(duel, ActionKind::standardMove);
    attack.destination = field;
    attack.uids = attackers;
    ASSERT_TRUE(duel.apply(0, attack).ok);
    ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::passFocus)).ok);
    ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::passFocus)).ok);
    ASSERT_TRUE(duel.pendingChoice());
    ASSERT_EQ(duel.pendingChoice()->kind, rules::ChoiceKind::combatAllocation);
    const auto split = opponent::chooseDuelCommand(duel, 0, quickSearch(), 1);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->kind, ActionKind::assignDamage);
    ASSERT_TRUE(duel.apply(0, *split).ok);
    // The defenders' own blow may need splitting too; the rest is the engine's.
    if (duel.pendingChoice()) ASSERT_TRUE(duel.apply(1, *opponent::chooseDuelCommand(duel, 1, quickSearch(), 1)).ok);
    for (std::size_t i = 0; i < defenders.size(); ++i) {
      EXPECT_EQ(duel.unit(defenders[i]) == nullptr, c.killed.count(i) == 1)
          << "defender " << i << " " << c.defenders[i];
    }
  }
}

TEST(PracticeOpponentDecisions, ACostIsPaidWithoutRecyclingARuneItDidNotNeed) {
  struct Case {
    const char* name;
    const char* card;
    std::vector<const char*> runes;
    bool gold;
    std::size_t runesLeft;
  };
  const Case cases[] = {
      // Energy 5 and one storm power: five runes exhausted, then a spent storm rune recycled; the crown rune
      // gives no storm power and is kept.
      {"power from a spent rune of the domain",
       "tempest-roc",
       {"crown-rune", "storm-rune", "storm-rune", "storm-rune", "storm-rune", "storm-rune"},
       false,
       5},
      // With a gold token the power costs no rune at all.
      {"power from gold before a rune",
       "tempest-roc",
       {"crown-rune", "storm-rune", "storm-rune", "storm-rune", "storm-rune", "storm-rune"},
       true,
       6},
      {"energy alone recycles nothing", "sparkstrike", {"crown-rune", "spark-rune"}, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rules::PracticeDuel duel = DuelFixture::playing();
    const std::string card = DuelFixture::give(duel, 0, c.card);
    for (const char* slug : c.runes) DuelFixture::rune(duel, 0, slug);
    if (c.gold) DuelFixture::gold(duel, 0);
    // A target for the damage spell.
    DuelFixture::unit(duel, 1, "reef-skimmer", rules::baseOf(1));
    auto play = windowed(duel, ActionKind::playCard);
    play.uid = card;
    ASSERT_TRUE(duel.apply(0, play).ok);
    if (duel.pendingChoice()) ASSERT_TRUE(duel.apply(0, *opponent::chooseDuelCommand(duel, 0, quickSearch(), 1)).ok);
    for (int steps = 0; duel.pendingPayment() && steps < 20; ++steps) {
      const auto step = opponent::chooseDuelCommand(duel, 0, quickSearch(), 1);
      ASSERT_TRUE(step);
      ASSERT_TRUE(duel.apply(0, *step).ok);
    }
    EXPECT_FALSE(duel.pendingPayment());
    EXPECT_EQ(duel.seat(0).runes.size(), c.runesLeft);
  }
}

}  // namespace
}  // namespace lumenfall::server::testing
