// Seeded self-play through the room-protocol duel adapter: both seats pick random enabled offered
// actions, every projection of both viewers (and a spectator) must pass the client's own projection
// and action checks, no hidden card reaches the other viewer, and every match ends.
#include <gtest/gtest.h>

#include <set>

#include "client/duel/duel_projection.h"
#include "server/duel/duel_room_adapter.h"
#include "tests/native/server/duel_fixture.h"
#include "tests/native/server/duel_random_player.h"

namespace lumenfall::server::testing {
namespace {

namespace rules = ::lumenfall::server::duel;
namespace cd = ::lumenfall::duel;

const rules::DuelCatalogStamp kStamp{"practice-kvt-2025.1", "sha256:test"};

// The uids only their owner may know: hand and deck cards.
std::set<std::string> secretsOf(const rules::PracticeDuel& duel, std::size_t seat) {
  // Built afresh for each view, because a card that has been played leaves the hand and is no
  // longer secret.
  std::set<std::string> out;
  for (const auto& card : duel.seat(seat).hand) out.insert(card.uid);
  for (const auto& card : duel.seat(seat).deck) out.insert(card.uid);
  return out;
}

// Searches the whole serialized view, so a leaked uid is found wherever it sits.
void expectNothingHidden(const rules::PracticeDuel& duel, const Json& view, std::optional<std::size_t> viewer) {
  const std::string text = view.dump();
  for (std::size_t seat = 0; seat < 2; ++seat) {
    // A spectator has no seat and equals neither, so both players' cards are checked against that
    // view.
    if (viewer == seat) continue;
    for (const auto& uid : secretsOf(duel, seat)) {
      // The quotes are part of the search, so a uid that is merely the beginning of a longer one
      // does not match.
      ASSERT_EQ(text.find("\"" + uid + "\""), std::string::npos) << "seat " << seat << " card " << uid;
    }
  }
  if (view["match"]["stage"] != "playing") return;
  const Json& frame = view["match"]["frame"];
  const auto& payment = duel.pendingPayment();
  // Comparing the whole object means that any detail beyond the active flag, such as an amount or
  // an option, fails the test for everyone but the payer.
  if (payment && viewer != payment->payer) EXPECT_EQ(frame["pendingPayment"], Json({{"active", true}}));
  const auto& choice = duel.pendingChoice();
  if (choice && viewer != choice->owner) EXPECT_EQ(frame["pendingChoice"], Json({{"active", true}}));
}

TEST(PracticeDuelSelfPlay, RandomMatchesThroughTheRoomAdapterPassTheClientChecksAndEnd) {
  constexpr int kMatches = 6;
  // Stops a match that never finishes; the check after the loop then reports its seed.
  constexpr int kMaxCommands = 4000;
  // Gathered over all seeds, since a single match need not reach every kind of command.
  std::set<std::string> kindsSeen;
  for (int seed = 1; seed <= kMatches; ++seed) {
    rules::PracticeDuel duel("m-self-" + std::to_string(seed), rules::DuelFixture::starterSeats(),
                             static_cast<std::uint64_t>(seed));
    // The player's choices come from their own generator, apart from the seed given to the duel.
    // Seed 2, for example, gives 15838 here.
    std::mt19937_64 random(static_cast<std::uint64_t>(seed) * 7919);
    int commands = 0;
    while (!duel.ended() && commands < kMaxCommands) {
      std::optional<std::size_t> actor;
      std::optional<cd::DuelProjection> actorView;
      // The empty viewer is the spectator, whose view is checked like the others but never chooses
      // an action.
      for (std::optional<std::size_t> viewer :
           {std::optional<std::size_t>(0), std::optional<std::size_t>(1), std::optional<std::size_t>()}) {
        const Json view = rules::duelProjectionFor(duel, viewer, kStamp);
        ASSERT_TRUE(cd::checkDuelProjection(view, "lumenfall-duel-v3-actions-1"))
            << "seed " << seed << " command " << commands << ": " << view.dump();
        expectNothingHidden(duel, view, viewer);
        if (!viewer) continue;
        auto read = cd::readDuelProjection(view);
        ASSERT_TRUE(read);
        const bool canAct =
            std::any_of(read->actions.begin(), read->actions.end(), [](const auto& a) { return a.enabled; });
        if (!canAct) continue;
        // Together with the assertion after this loop, this requires exactly one seat to have an
        // enabled action before each command.
        ASSERT_FALSE(actor) << "only one seat acts at a time";
        actor = viewer;
        actorView = std::move(read);
      }
      ASSERT_TRUE(actor) << "seed " << seed << ": nobody can act at command " << commands;
      const auto pick = pickRandomCommand(*actorView, random);
      ASSERT_TRUE(pick && pick->command) << "seed " << seed << " action " << (pick ? pick->action->id : "");
      ASSERT_TRUE(cd::commandMatchesOffer(*pick->command, *pick->action, *actorView));
      // The command goes through its JSON form and is read back by the room adapter, so both ends
      // of the protocol are exercised and not only the rules.
      const Json wire = cd::toJson(*pick->command);
      kindsSeen.insert(wire["type"].get<std::string>());
      const auto command = rules::readRoomDuelCommand(wire, duel);
      ASSERT_TRUE(command) << wire.dump();
      // Read before the command is applied, since apply changes the duel in place.
      const std::int64_t version = duel.stateVersion();
      const std::int64_t eventSeq = duel.eventSeq();
      ASSERT_TRUE(duel.apply(*actor, *command).ok) << "seed " << seed << ": " << wire.dump();
      // Each accepted command raises the version by exactly one, while the event sequence may rise
      // by more.
      EXPECT_EQ(duel.stateVersion(), version + 1);
      // The client waits for a newer event sequence before it sends its next command, so a command
      // that recorded no event would leave its sender waiting for ever.
      ASSERT_GT(duel.eventSeq(), eventSeq) << "seed " << seed << ": " << wire.dump();
      ++commands;
    }
    EXPECT_TRUE(duel.ended()) << "seed " << seed << " did not end after " << commands << " commands";
    // Even a finished match must yield a valid projection, with nothing left to do.
    const Json last = rules::duelProjectionFor(duel, 0, kStamp);
    EXPECT_TRUE(cd::checkDuelProjection(last, "lumenfall-duel-v3-actions-1"));
    EXPECT_EQ(last["match"]["frame"]["phase"], "ended");
    EXPECT_TRUE(last["actions"].empty());
  }
  // Random play over several matches reaches every family of commands the practice game has.
  for (const char* kind : {"mulligan", "rune-energy", "rune-power", "pay-pending", "play-card", "pass-priority",
                           "pass-focus", "standard-move", "answer-pending-choice", "end-turn"}) {
    EXPECT_TRUE(kindsSeen.contains(kind)) << kind;
  }
}

TEST(PracticeDuelSelfPlay, TheSameSeedAndCommandsGiveTheSameMatch) {
  // Plays up to 300 commands and returns the spectator's final view with the event sequence
  // appended, so two runs compare as plain text.
  auto run = [](std::uint64_t seed) {
    rules::PracticeDuel duel("m-same", rules::DuelFixture::starterSeats(), seed);
    // The same for every run, so the duel's seed is the only input that differs between runs.
    std::mt19937_64 random(99);
    for (int n = 0; n < 300 && !duel.ended(); ++n) {
      std::size_t actor = 0;
      std::optional<cd::DuelProjection> view;
      for (std::size_t seat = 0; seat < 2; ++seat) {
        auto read = cd::readDuelProjection(rules::duelProjectionFor(duel, seat, kStamp));
        if (read && std::any_of(read->actions.begin(), read->actions.end(), [](const auto& a) { return a.enabled; })) {
          actor = seat;
          view = std::move(read);
        }
      }
      if (!view) break;
      const auto pick = pickRandomCommand(*view, random);
      if (!pick || !pick->command) break;
      duel.apply(actor, *rules::readRoomDuelCommand(cd::toJson(*pick->command), duel));
    }
    return rules::duelProjectionFor(duel, std::nullopt, kStamp).dump() + std::to_string(duel.eventSeq());
  };
  EXPECT_EQ(run(5), run(5));
  // Guards the equality above from passing trivially: if the seed had no effect, both checks could
  // not hold.
  EXPECT_NE(run(5), run(6));
}

}  // namespace
}  // namespace lumenfall::server::testing
