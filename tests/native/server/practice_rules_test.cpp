// The practice rules engine on small positions: payment, moving, showdowns and combat damage,
// scoring, the chain with priority, pending choices and the turn limit.
#include <gtest/gtest.h>

#include <map>

#include "server/duel/duel_room_adapter.h"
#include "tests/native/server/duel_fixture.h"

namespace lumenfall::server::duel {
namespace {

// Returns the first offer that matches; an empty uid accepts an offer of that kind for whichever
// card. The pointer leads into the vector passed in, so a caller that uses it in a later statement
// must keep the vector in a variable first.
const Offer* findOffer(const std::vector<Offer>& offers, ActionKind kind, const std::string& uid = {}) {
  for (const auto& offer : offers) {
    if (offer.kind == kind && (uid.empty() || offer.uid == uid)) return &offer;
  }
  return nullptr;
}

// Reads the window id at the moment of the call. Build the command right before apply, because the
// engine refuses a command that carries another window's id.
DuelCommand windowed(const PracticeDuel& duel, ActionKind kind) {
  DuelCommand command;
  command.kind = kind;
  command.windowId = duel.windowId();
  return command;
}

// Carries just the card. Targets and payment are not part of the command: the engine asks for them
// afterwards through pendingChoice() and pendingPayment().
DuelCommand play(const PracticeDuel& duel, const std::string& uid) {
  DuelCommand command = windowed(duel, ActionKind::playCard);
  command.uid = uid;
  return command;
}

// Needs a pending choice, since the optional is dereferenced unchecked. The command is tied to the
// choice by choiceId and promptId and carries no window id.
DuelCommand answer(const PracticeDuel& duel, const std::string& option) {
  DuelCommand command;
  command.kind = ActionKind::answerChoice;
  command.choiceId = duel.pendingChoice()->choiceId;
  command.answers = {{duel.pendingChoice()->promptId, {option}}};
  return command;
}

// Pays the pending cost by taking the first enabled payment step each time, as a hurried player would.
bool payByFirstEnabledStep(PracticeDuel& duel, std::size_t seat) {
  // The cap of 20 steps turns a payment that makes no progress into a false result instead of an
  // endless loop.
  for (int step = 0; step < 20 && duel.pendingPayment(); ++step) {
    const auto offers = duel.offersFor(seat);
    const Offer* pay = findOffer(offers, ActionKind::payPending);
    if (!pay) return false;
    DuelCommand command;
    // Settles the payment as soon as the engine enables that; until then it takes whichever
    // enabled offer is listed first, with no regard to whether it is a clever one. This works only
    // because the engine disables steps that would leave the cost unpayable.
    if (pay->enabled) {
      command.kind = ActionKind::payPending;
      command.paymentId = pay->uid;
    } else {
      const auto it = std::find_if(offers.begin(), offers.end(), [](const Offer& o) { return o.enabled; });
      if (it == offers.end()) return false;
      command.kind = it->kind;
      command.uid = it->uid;
    }
    // Offers are read again on the next round, because each accepted step changes what can still
    // be paid.
    if (!duel.apply(seat, command).ok) return false;
  }
  // Still false when the loop ran out of steps with the cost unpaid.
  return !duel.pendingPayment();
}

// Ties three answers together for each case: the enabled flag of the offer, the result of apply,
// and whether a naive payer can finish. If the affordability check and the payment steps
// disagreed, a card could be started and never paid for.
TEST(PracticeRules, CardsArePlayableExactlyWhenTheirCostCanBePaidAndPaymentNeverStalls) {
  struct Case {
    const char* why;
    const char* slug;
    std::vector<std::pair<const char*, bool>> runes;  // rune slug, readied
    int gold;
    bool playable;
  };
  // The ember-drake rows vary one cost of 5 energy and 1 Ember power. With four Stone runes and
  // one Ember rune, the five readied runes give 5 energy, and the Ember rune, now exhausted, is
  // then recycled for the power. With five Stone runes the energy is there but the power is not,
  // unless one gold covers it.
  const std::vector<Case> cases = {
      {"one energy from a readied rune", "cinder-pup", {{"ember-rune", true}}, 0, true},
      {"an exhausted rune gives no energy", "cinder-pup", {{"ember-rune", false}}, 0, false},
      {"energy and domain power from six runes",
       "ember-drake",
       {{"stone-rune", true},
        {"stone-rune", true},
        {"stone-rune", true},
        {"stone-rune", true},
        {"ember-rune", true},
        {"ember-rune", true}},
       0,
       true},
      {"one Ember rune gives energy and then power",
       "ember-drake",
       {{"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}, {"ember-rune", true}},
       0,
       true},
      {"no Ember source for the power",
       "ember-drake",
       {{"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}},
       0,
       false},
      {"gold pays any power",
       "ember-drake",
       {{"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}, {"stone-rune", true}},
       1,
       true},
      {"an exhausted Ember rune is recycled for power",
       "ember-drake",
       {{"stone-rune", true},
        {"stone-rune", true},
        {"stone-rune", true},
        {"stone-rune", true},
        {"stone-rune", true},
        {"ember-rune", false}},
       0,
       true},
      {"one rune short", "slag-brute", {{"ember-rune", true}, {"ember-rune", true}, {"ember-rune", true}}, 0, false},
  };
  for (const auto& c : cases) {
    PracticeDuel duel = DuelFixture::playing();
    const std::string uid = DuelFixture::give(duel, 0, c.slug);
    for (const auto& [slug, readied] : c.runes) DuelFixture::rune(duel, 0, slug, readied);
    for (int i = 0; i < c.gold; ++i) DuelFixture::gold(duel, 0);
    const auto offers = duel.offersFor(0);
    const Offer* offer = findOffer(offers, ActionKind::playCard, uid);
    // A card that cannot be paid for is still offered, disabled and with a reason, so a missing
    // offer is a failure in both kinds of case.
    ASSERT_NE(offer, nullptr) << c.why;
    EXPECT_EQ(offer->enabled, c.playable) << c.why;
    if (!c.playable) {
      EXPECT_EQ(offer->reason, "费用不足，无法打出") << c.why;
      // The disabled offer is not just a display hint: apply must refuse the same command by
      // itself.
      EXPECT_FALSE(duel.apply(0, play(duel, uid)).ok) << c.why;
      continue;
    }
    ASSERT_TRUE(duel.apply(0, play(duel, uid)).ok) << c.why;
    // An accepted play does not put the unit on the board yet; it opens a payment, and the unit
    // appears once that is settled.
    ASSERT_TRUE(duel.pendingPayment()) << c.why;
    EXPECT_TRUE(duel.offersFor(1).empty()) << c.why << ": the payer alone acts while paying";
    ASSERT_TRUE(payByFirstEnabledStep(duel, 0)) << c.why;
    ASSERT_EQ(duel.units().size(), 1u) << c.why;
    // The unit on the board keeps the uid of the card in hand, so the same id can be followed
    // through the whole play.
    EXPECT_EQ(duel.units()[0].uid, uid) << c.why;
    EXPECT_TRUE(duel.seat(0).hand.empty()) << c.why;
  }
}

TEST(PracticeRules, APaymentStepThatWouldLeaveTheCostUnpayableIsOfferedDisabled) {
  PracticeDuel duel = DuelFixture::playing();
  const std::string uid = DuelFixture::give(duel, 0, "ember-drake");  // 5 energy and 1 Ember power
  for (int i = 0; i < 5; ++i) DuelFixture::rune(duel, 0, "stone-rune");
  DuelFixture::rune(duel, 0, "ember-rune");
  // Both uids are noted before anything is paid, because recycling a rune takes it out of the
  // seat's pool and shifts the positions.
  const std::string stone = duel.seat(0).runes.front().uid;
  const std::string otherStone = duel.seat(0).runes[1].uid;
  ASSERT_TRUE(duel.apply(0, play(duel, uid)).ok);
  // Recycling the first Stone rune is harmless although its power does not fit the cost: four
  // Stone runes and the Ember rune still give 5 energy, and the Ember rune can be recycled for
  // power after that.
  ASSERT_TRUE(findOffer(duel.offersFor(0), ActionKind::runePower, stone)->enabled);
  DuelCommand recycle;
  recycle.kind = ActionKind::runePower;
  recycle.uid = stone;
  ASSERT_TRUE(duel.apply(0, recycle).ok);
  // Five runes are left for five energy: recycling another Stone rune would leave four.
  const auto offers = duel.offersFor(0);
  const Offer* again = findOffer(offers, ActionKind::runePower, otherStone);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->enabled);
  EXPECT_EQ(again->reason, "这样支付后将无法付清费用");
  // The same rune stays usable for energy, so it is the kind of step that is blocked and not the
  // rune.
  EXPECT_TRUE(findOffer(offers, ActionKind::runeEnergy, otherStone)->enabled);
  EXPECT_FALSE(findOffer(offers, ActionKind::payPending)->enabled);
  recycle.uid = otherStone;
  // Sends the disabled step anyway. The refusal must leave the payment as it was, since the next
  // line still completes it with the five remaining runes.
  EXPECT_FALSE(duel.apply(0, recycle).ok);
  EXPECT_TRUE(payByFirstEnabledStep(duel, 0));
  EXPECT_EQ(duel.units().size(), 1u);
}

// The four cases differ in who controls the battlefield and whether an enemy stands there. A point
// comes from gaining control, so moving to one's own battlefield scores 0, and an enemy unit
// postpones the decision to a showdown.
TEST(PracticeRules, MovingToABattlefieldConquersOrOpensAShowdown) {
  struct Case {
    const char* why;
    std::optional<std::size_t> controller;
    bool enemyThere;
    int points;
    bool showdown;
  };
  const std::vector<Case> cases = {
      {"an empty battlefield nobody holds", std::nullopt, false, 1, false},
      {"an empty battlefield of the enemy", 1, false, 1, false},
      {"a battlefield already held", 0, false, 0, false},
      {"an enemy unit stands there", 1, true, 0, true},
  };
  // Locations and battlefield indexes are different numbers: this location is read back below as
  // battlefields()[1].
  const int field = kBattlefieldOffset + 1;
  for (const auto& c : cases) {
    PracticeDuel duel = DuelFixture::playing();
    const std::string mover = DuelFixture::unit(duel, 0, "quarry-hauler", baseOf(0));
    DuelFixture::control(duel, field, c.controller);
    if (c.enemyThere) DuelFixture::unit(duel, 1, "cinder-pup", field);
    DuelCommand move = windowed(duel, ActionKind::standardMove);
    move.uids = {mover};
    move.destination = field;
    ASSERT_TRUE(duel.apply(0, move).ok) << c.why;
    EXPECT_EQ(duel.seat(0).points, c.points) << c.why;
    // The move exhausts the unit whatever the battlefield turns out to be.
    EXPECT_FALSE(duel.unit(mover)->readied) << c.why;
    const Battlefield& bf = duel.battlefields()[1];
    EXPECT_EQ(bf.showdown == Showdown::active, c.showdown) << c.why;
    // Opening a showdown does not change control: seat 1 keeps the battlefield while seat 0 is
    // recorded as contesting. In the other three cases seat 0 ends up holding it.
    EXPECT_EQ(bf.controller, c.showdown ? std::optional<std::size_t>(1) : std::optional<std::size_t>(0)) << c.why;
    if (c.showdown) {
      EXPECT_EQ(bf.contesting, std::optional<std::size_t>(0)) << c.why;
      EXPECT_EQ(duel.focusPlayer(), std::optional<std::size_t>(0)) << c.why;
      EXPECT_NE(findOffer(duel.offersFor(0), ActionKind::passFocus), nullptr) << c.why;
      EXPECT_TRUE(duel.offersFor(1).empty()) << c.why << ": focus is with the attacker";
    }
  }
}

// Moves the attackers in together, lets both seats pass focus, feeds in the listed damage splits
// and then counts who is left. An empty split list means that the engine must settle the combat
// without asking.
TEST(PracticeRules, CombatSplitsDamageAndDecidesWhoHoldsTheBattlefield) {
  using Split = std::vector<int>;  // amounts for the targets, in the order the choice lists them
  struct Case {
    const char* why;
    std::vector<const char*> attackers;
    std::vector<const char*> defenders;
    std::vector<Split> splits;  // each allocation the engine must ask for, in order
    std::size_t attackersLeft;
    std::size_t defendersLeft;
    std::optional<std::size_t> controller;
  };
  // The amounts in a split add up to the damage that side deals. In the last case both splits
  // spend 6, first as 5 and 1, then as 1 and 5, and one unit on each side survives. The defender
  // then keeps control and the surviving attacker goes back to its base.
  const std::vector<Case> cases = {
      {"one against one, the bigger wins", {"slag-brute"}, {"cinder-pup"}, {}, 1, 0, 0},
      {"one against one, the defender holds", {"cinder-pup"}, {"slag-brute"}, {}, 0, 1, 1},
      {"the attacker splits over two defenders", {"slag-brute"}, {"cinder-pup", "court-herald"}, {{1, 4}}, 1, 0, 0},
      {"a split that leaves one defender", {"quarry-hauler"}, {"prism-fencer", "reef-skimmer"}, {{2, 1}}, 0, 1, 1},
      {"too little damage to split is assigned in order",
       {"cinder-pup"},
       {"court-herald", "reef-skimmer"},
       {},
       0,
       1,
       1},
      {"the defender splits over two attackers", {"court-herald", "cinder-pup"}, {"slag-brute"}, {{2, 3}}, 0, 1, 1},
      {"both sides keep a unit and the attackers fall back",
       {"slag-brute", "cinder-pup"},
       {"quarry-hauler", "prism-fencer"},
       {{5, 1}, {1, 5}},
       1,
       1,
       1},
  };
  const int field = kBattlefieldOffset;
  for (const auto& c : cases) {
    PracticeDuel duel = DuelFixture::playing();
    // Seat 1 holds the battlefield from the start, so a final controller of 0 means it was
    // conquered and a final 1 means it was held.
    DuelFixture::control(duel, field, 1);
    std::vector<std::string> movers;
    for (const char* slug : c.attackers) movers.push_back(DuelFixture::unit(duel, 0, slug, baseOf(0)));
    for (const char* slug : c.defenders) DuelFixture::unit(duel, 1, slug, field);
    DuelCommand move = windowed(duel, ActionKind::standardMove);
    move.uids = movers;
    move.destination = field;
    ASSERT_TRUE(duel.apply(0, move).ok) << c.why;
    // Focus starts with the attacker, so seat 0 passes first. Combat begins once both seats have
    // passed in a row.
    ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::passFocus)).ok) << c.why;
    ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::passFocus)).ok) << c.why;
    for (const auto& split : c.splits) {
      ASSERT_TRUE(duel.pendingChoice()) << c.why;
      // A copy, because the pending choice is replaced or cleared by the apply calls below while
      // its ids and targets are still needed.
      const PendingChoice choice = *duel.pendingChoice();
      ASSERT_EQ(choice.kind, ChoiceKind::combatAllocation) << c.why;
      ASSERT_EQ(choice.targets.size(), split.size()) << c.why;
      // Seats are 0 and 1, so 1 - owner is the opponent, who has nothing to do while damage is
      // being assigned.
      EXPECT_TRUE(duel.offersFor(1 - choice.owner).empty()) << c.why;
      DuelCommand assign;
      assign.kind = ActionKind::assignDamage;
      assign.choiceId = choice.choiceId;
      // A split that leaves a target without damage or misses the budget is refused first.
      assign.assignments = {{choice.targets[0].first, choice.budget}};
      // The amount is the full budget, so the sum is right and the refusal is due to the second
      // target getting nothing. With a budget of 5, for example, 5 and 0 is refused where 1 and 4
      // is accepted.
      EXPECT_FALSE(duel.apply(choice.owner, assign).ok) << c.why;
      // The refused assignment is still in the command, and emplace_back would add to it.
      assign.assignments.clear();
      // Amounts are matched to targets by position, so the splits in the table depend on the order
      // in which the engine lists the targets.
      for (std::size_t i = 0; i < split.size(); ++i) assign.assignments.emplace_back(choice.targets[i].first, split[i]);
      ASSERT_TRUE(duel.apply(choice.owner, assign).ok) << c.why;
    }
    EXPECT_FALSE(duel.pendingChoice()) << c.why;
    std::size_t attackersLeft = 0;
    std::size_t defendersLeft = 0;
    for (const auto& u : duel.units()) {
      if (u.location == field) (u.controller == 0 ? attackersLeft : defendersLeft) += 1;
      // Attackers that fell back to their base survived too, so they count along with those that
      // stayed on the battlefield.
      if (u.controller == 0 && u.location == baseOf(0)) ++attackersLeft;
    }
    EXPECT_EQ(attackersLeft, c.attackersLeft) << c.why;
    EXPECT_EQ(defendersLeft, c.defendersLeft) << c.why;
    const Battlefield& bf = duel.battlefields()[0];
    EXPECT_EQ(bf.controller, c.controller) << c.why;
    EXPECT_EQ(bf.showdown, Showdown::none) << c.why;
    EXPECT_FALSE(bf.contesting) << c.why;
    // Conquering is worth one point to seat 0; a failed attack earns it nothing.
    EXPECT_EQ(duel.seat(0).points, c.controller == 0u ? 1 : 0) << c.why;
    EXPECT_TRUE(duel.stateOpen()) << c.why;
  }
}

// Runs the same attack with and without a reaction. Alone, the 3 damage kills the unit of might 3.
// With the reaction on top of the chain, might rises to 6 before the damage arrives and the unit
// lives, which would fail if the chain resolved in the order of play.
TEST(PracticeRules, TheChainResolvesLastInFirstOutAfterTwoPassesInARow) {
  for (const bool reaction : {false, true}) {
    PracticeDuel duel = DuelFixture::playing();
    const std::string bolt = DuelFixture::give(duel, 0, "flare-burst");  // 3 damage
    DuelFixture::rune(duel, 0, "ember-rune");
    DuelFixture::rune(duel, 0, "ember-rune");
    const std::string hauler = DuelFixture::unit(duel, 1, "quarry-hauler", baseOf(1));  // might 3
    const std::string stance = DuelFixture::give(duel, 1, "bedrock-stance");            // +3 might
    DuelFixture::rune(duel, 1, "stone-rune");
    ASSERT_TRUE(duel.apply(0, play(duel, bolt)).ok);
    // The order is fixed: the target is chosen first, then the cost is paid, and the spell goes on
    // the chain after that.
    ASSERT_TRUE(duel.apply(0, answer(duel, hauler)).ok);
    ASSERT_TRUE(payByFirstEnabledStep(duel, 0));
    ASSERT_EQ(duel.chain().size(), 1u);
    // Priority goes to the opponent of the seat that added the latest item, so the reply comes
    // before anything resolves.
    EXPECT_EQ(duel.priorityPlayer(), std::optional<std::size_t>(1));
    EXPECT_FALSE(duel.stateOpen());
    const auto answers = duel.offersFor(1);
    ASSERT_NE(findOffer(answers, ActionKind::passPriority), nullptr);
    ASSERT_NE(findOffer(answers, ActionKind::playCard, stance), nullptr);
    EXPECT_TRUE(duel.offersFor(0).empty());
    if (reaction) {
      ASSERT_TRUE(duel.apply(1, play(duel, stance)).ok);
      ASSERT_TRUE(duel.apply(1, answer(duel, hauler)).ok);
      ASSERT_TRUE(payByFirstEnabledStep(duel, 1));
      ASSERT_EQ(duel.chain().size(), 2u);
      // The reaction hands priority back to seat 0, and two fresh passes are needed before its
      // effect happens.
      EXPECT_EQ(duel.priorityPlayer(), std::optional<std::size_t>(0));
      ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::passPriority)).ok);
      ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::passPriority)).ok);
      ASSERT_EQ(duel.chain().size(), 1u) << "the reaction resolves first";
      EXPECT_EQ(duel.mightOf(*duel.unit(hauler)), 6);
      // Resolving one item does not empty the chain: the remaining spell needs its own pair of
      // passes, again beginning with seat 0.
      ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::passPriority)).ok);
      ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::passPriority)).ok);
    } else {
      ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::passPriority)).ok);
      EXPECT_EQ(duel.chain().size(), 1u) << "one pass alone resolves nothing";
      ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::passPriority)).ok);
    }
    EXPECT_TRUE(duel.chain().empty());
    // unit() gives null for a unit that has left the board, so the hauler is found exactly when
    // the reaction was played.
    EXPECT_EQ(duel.unit(hauler) != nullptr, reaction);
    EXPECT_TRUE(duel.stateOpen());
    EXPECT_EQ(duel.seat(0).trash.size(), 1u);
  }
}

// Walks one target choice through its refusals before a valid answer. A refused answer must leave
// the choice pending, because each following answer() reads it again.
TEST(PracticeRules, APendingChoiceIsAnsweredOnlyByItsOwnerWithAnOfferedOption) {
  PracticeDuel duel = DuelFixture::playing();
  const std::string bolt = DuelFixture::give(duel, 0, "sparkstrike");
  DuelFixture::rune(duel, 0, "spark-rune");
  const std::string mine = DuelFixture::unit(duel, 0, "cinder-pup", baseOf(0));
  const std::string theirs = DuelFixture::unit(duel, 1, "reef-skimmer", baseOf(1));
  const std::string veiled = DuelFixture::unit(duel, 1, "glimmer-trickster", baseOf(1));
  ASSERT_TRUE(duel.apply(0, play(duel, bolt)).ok);
  ASSERT_TRUE(duel.pendingChoice());
  std::vector<std::string> options;
  for (const auto& option : duel.pendingChoice()->options) options.push_back(option.id);
  // The comparison also fixes the order of the options, and it shows that a seat's own unit is a
  // legal target.
  EXPECT_EQ(options, (std::vector<std::string>{mine, theirs})) << "a veiled unit that never attacked is no target";
  EXPECT_TRUE(duel.offersFor(1).empty());
  // Three separate reasons to refuse: the wrong seat with a valid option, the right seat with a
  // real unit that was not offered, and an id that belongs to nothing.
  const std::vector<std::pair<std::size_t, std::string>> refused = {{1, theirs}, {0, veiled}, {0, "nobody"}};
  for (const auto& [seat, option] : refused) {
    EXPECT_FALSE(duel.apply(seat, answer(duel, option)).ok) << option;
  }
  DuelCommand two = answer(duel, mine);
  // Both options are valid one by one, so it is their number that gets the answer refused.
  two.answers.front().second.push_back(theirs);
  EXPECT_FALSE(duel.apply(0, two).ok);
  ASSERT_TRUE(duel.apply(0, answer(duel, theirs)).ok);
  EXPECT_FALSE(duel.pendingChoice());
  // The choice gives way to the payment; the spell is not paid for until its target is known.
  EXPECT_TRUE(duel.pendingPayment());
}

TEST(PracticeRules, ALoweredVictoryScoreEndsTheGameThereAndIsProjected) {
  // The second argument is the lowered victory score.
  PracticeDuel duel = DuelFixture::playing(7, 2);
  EXPECT_EQ(duel.victoryScore(), 2);
  EXPECT_EQ(duelProjectionFor(duel, 0, {})["match"]["scoring"]["victoryScore"], 2);
  DuelFixture::unit(duel, 0, "cinder-pup", kBattlefieldOffset);
  DuelFixture::control(duel, kBattlefieldOffset, 0);
  DuelFixture::points(duel, 0, 0);
  // Holding scores when the holder's own turn begins, so both seats must end a turn for each
  // point: 0 becomes 1 after the first pair and 2, the lowered limit, after the second.
  ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::endTurn)).ok);
  ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::endTurn)).ok);
  EXPECT_EQ(duel.seat(0).points, 1);
  EXPECT_FALSE(duel.ended());
  ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::endTurn)).ok);
  ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::endTurn)).ok);
  EXPECT_TRUE(duel.ended());
  EXPECT_EQ(duel.winner(), std::optional<std::size_t>(0));
}

TEST(PracticeRules, HoldingScoresAtTheTurnStartAndEightPointsWin) {
  PracticeDuel duel = DuelFixture::playing();
  DuelFixture::unit(duel, 0, "cinder-pup", kBattlefieldOffset);
  DuelFixture::control(duel, kBattlefieldOffset, 0);
  // Two points short of the limit, so that one hold must not end the game and the next one must.
  DuelFixture::points(duel, 0, kVictoryScore - 2);
  ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::endTurn)).ok);
  EXPECT_EQ(duel.turnPlayer(), 1u);
  ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::endTurn)).ok);
  EXPECT_EQ(duel.seat(0).points, kVictoryScore - 1);
  EXPECT_FALSE(duel.ended());
  ASSERT_TRUE(duel.apply(0, windowed(duel, ActionKind::endTurn)).ok);
  ASSERT_TRUE(duel.apply(1, windowed(duel, ActionKind::endTurn)).ok);
  EXPECT_TRUE(duel.ended());
  EXPECT_EQ(duel.winner(), std::optional<std::size_t>(0));
  // A finished game offers nothing to either seat, and the command that ended turns before is now
  // refused.
  EXPECT_TRUE(duel.offersFor(0).empty());
  EXPECT_TRUE(duel.offersFor(1).empty());
  EXPECT_FALSE(duel.apply(0, windowed(duel, ActionKind::endTurn)).ok);
}

// Points decide at the limit: 3 to 1 gives the game to seat 0 and 0 to 2 to seat 1, while 2 to 2
// ends without a winner.
TEST(PracticeRules, TheTurnLimitEndsAMatchNobodyFinishes) {
  struct Case {
    int pointsA;
    int pointsB;
    std::optional<std::size_t> winner;
  };
  for (const auto& c : std::vector<Case>{{3, 1, 0}, {0, 2, 1}, {2, 2, std::nullopt}}) {
    PracticeDuel duel = DuelFixture::playing();
    DuelFixture::points(duel, 0, c.pointsA);
    DuelFixture::points(duel, 1, c.pointsB);
    // Starts at 1 because the first turn is already running. The loop ends kTurnLimit - 1 turns,
    // which leaves the last permitted turn in progress; ending that one closes the match.
    for (int turn = 1; turn < kTurnLimit; ++turn) {
      ASSERT_TRUE(duel.apply(duel.turnPlayer(), windowed(duel, ActionKind::endTurn)).ok);
      ASSERT_FALSE(duel.ended());
    }
    EXPECT_EQ(duel.turnNumber(), kTurnLimit);
    ASSERT_TRUE(duel.apply(duel.turnPlayer(), windowed(duel, ActionKind::endTurn)).ok);
    EXPECT_TRUE(duel.ended());
    EXPECT_EQ(duel.winner(), c.winner);
  }
}

// Each refused command is wrong in one respect: an unknown window, the seat that is not on turn,
// and a kind that does not fit an open state.
TEST(PracticeRules, CommandsOfAnotherWindowOrSeatAreRefused) {
  PracticeDuel duel = DuelFixture::playing();
  DuelCommand stale = windowed(duel, ActionKind::endTurn);
  stale.windowId = "w-old";
  EXPECT_FALSE(duel.apply(0, stale).ok);
  EXPECT_FALSE(duel.apply(1, windowed(duel, ActionKind::endTurn)).ok);
  EXPECT_FALSE(duel.apply(0, windowed(duel, ActionKind::passPriority)).ok);
  // Read after the refusals, so the difference of 1 belongs to the accepted command alone.
  const std::int64_t version = duel.stateVersion();
  EXPECT_TRUE(duel.apply(0, windowed(duel, ActionKind::endTurn)).ok);
  EXPECT_EQ(duel.stateVersion(), version + 1);
  // Conceding takes no window id and works out of turn: seat 0 has just ended its turn, and its
  // opponent wins at once.
  EXPECT_TRUE(duel.concede(0).ok);
  EXPECT_EQ(duel.winner(), std::optional<std::size_t>(1));
}

// Goes through the live catalogue and not a fixed list, so a card added without matching rules
// fails here under its slug.
TEST(PracticeRules, EveryCatalogueCardHasPracticeBehaviour) {
  for (const auto& card : DemoCatalog::instance().cards()) {
    const CardRules rules = rulesOf(card);
    const std::string why = card.slug;
    if (card.cardType == "unit" || card.cardType == "champion") {
      EXPECT_EQ(rules.kind, CardKind::unit) << why;
      EXPECT_GT(rules.might, 0) << why;
    } else if (card.cardType == "spell") {
      EXPECT_NE(rules.effect, SpellEffect::none) << why;
    } else if (card.cardType == "gear") {
      EXPECT_TRUE(rules.gearMight > 0 || rules.gearDiscount || rules.turnStartEnergy > 0) << why;
    } else if (card.cardType == "legend") {
      EXPECT_NE(rules.legend, LegendPower::none) << why;
    } else if (card.cardType == "battlefield") {
      // Two battlefields are plain on purpose; the rules document says so.
      EXPECT_TRUE(rules.battlefield != BattlefieldPower::none || card.slug == "misty-ford" ||
                  card.slug == "sunken-harbor")
          << why;
    } else {
      // Whatever type is not named above lands here and must be a rune, so a new card type fails
      // until it gets a branch of its own.
      EXPECT_EQ(rules.kind, CardKind::rune) << why;
      EXPECT_GE(rules.domain, 0) << why;
    }
    // Cards whose printed text names an ability carry one, and plain units carry none.
    if (card.cardType == "unit" && card.ability.empty()) {
      EXPECT_FALSE(rules.swift || rules.ward || rules.veil || rules.entryDraw || rules.rally || rules.ping > 0 ||
                   rules.raid > 0 || rules.steadfast > 0)
          << why;
    }
  }
}

}  // namespace
}  // namespace lumenfall::server::duel
