// The practice foundation match played only through the actions it offers, every projection read by the
// client's own reader: it must reach its end, and spells must aim only at what their policy offers.
#include <gtest/gtest.h>

#include "client/room/foundation_records.h"
#include "server/catalog/starter_decks.h"
#include "server/match/demo_match.h"

namespace lumenfall::server {
namespace {

// Plays DemoMatch in process, with no room or network, by handing it JSON commands taken from or
// modelled on those in each viewer's projection. starterSeats gives the two starter decks to
// players p-a and p-b, and a seed goes to each match. The first test lets chooseCommand drive both
// sides to a winner over six seeds. The second walks a match forward until a spell can be cast,
// tries wrong targets that must be refused, and then casts it properly.
std::array<MatchSeat, 2> starterSeats() {
  const auto& catalog = DemoCatalog::instance();
  const auto decks = starterDecks(catalog);
  return {MatchSeat{"p-a", "Ada", starterDeckPrintings(decks[0], catalog)},
          MatchSeat{"p-b", "Bo", starterDeckPrintings(decks[1], catalog)}};
}

// The command a player picks from its offered actions: a prompt answer, else a card (aimed at the first
// target offered), else pass.
Json chooseCommand(const Json& actions, bool resolvePrompts) {
  std::optional<Json> pass;
  std::optional<Json> play;
  for (const auto& action : actions) {
    const Json& command = action["command"];
    // With resolvePrompts false this matches the first answer other than resolve, such as skip.
    if (command["type"] == "respond-to-prompt" && (command["optionId"] == "resolve") == resolvePrompts) return command;
    if (command["type"] == "pass") pass = command;
    if (command["type"] == "play-card" && !play) {
      play = command;
      const Json& options = action["targetPolicy"]["options"];
      if (!options.empty()) (*play)["targets"] = Json::array({options.front()});
    }
  }
  // Concede is left for a list with nothing else usable in it, so a match is not given up while a
  // card or a pass is on offer.
  if (play) return *play;
  return pass.value_or(Json{{"type", "concede"}});
}

TEST(PracticeServerFoundation, MatchesArePlayedToTheirEndThroughTheOfferedActions) {
  int aimedAtUnits = 0;
  int aimedAtPlayers = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    DemoMatch match(DemoMatch::Form::foundation, starterSeats(), seed);
    int commands = 0;
    // commands is raised before the body runs, so it reads 1, 2, 3 inside. A match still open
    // after 400 commands leaves the loop and fails the ended check below.
    while (!match.ended() && commands++ < 400) {
      std::optional<std::pair<std::string, Json>> move;
      for (const std::string viewer : {"p-a", "p-b"}) {
        const Json projection = match.projectionFor(viewer);
        const auto read = room::readFoundationProjection(projection);
        ASSERT_TRUE(read) << projection.dump();
        const Json& actions = projection["actionOptions"]["actions"];
        // Odd seeds resolve every prompt. Even seeds decline one met on each third command: with
        // seed 2, commands 1 and 2 resolve and command 3 does not.
        if (actions.size() > 1) move = {viewer, chooseCommand(actions, seed % 2 == 1 || commands % 3 != 0)};
      }
      ASSERT_TRUE(move) << "somebody always has something to do";
      if (move->second.contains("targets")) {
        const Json& target = move->second["targets"].front();
        ++(target["kind"] == "object" ? aimedAtUnits : aimedAtPlayers);
      }
      const auto outcome = match.apply(move->first, move->second);
      ASSERT_TRUE(outcome.applied) << move->second.dump() << " " << outcome.errorMessage;
    }
    ASSERT_TRUE(match.ended());
    for (const std::string viewer : {"p-a", "p-b"}) {
      const Json projection = match.projectionFor(viewer);
      ASSERT_TRUE(room::readFoundationProjection(projection));
      EXPECT_EQ(projection["phase"], "ended");
      EXPECT_EQ(projection["winnerPlayerId"], *match.winnerId());
      EXPECT_TRUE(projection["actionOptions"]["actions"].empty());
    }
  }
  // chooseCommand takes the first option and the opposing player is listed last, so a player is
  // hit only when no unit is offered. These totals over all seeds make sure that both kinds of
  // target came up.
  EXPECT_GT(aimedAtUnits, 0);
  EXPECT_GT(aimedAtPlayers, 0);
}

TEST(PracticeServerFoundation, SpellsTakeExactlyOneOfferedTarget) {
  // Play until the active player holds an affordable spell, then try it with every kind of bad target.
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    DemoMatch match(DemoMatch::Form::foundation, starterSeats(), seed);
    for (int step = 0; step < 60 && !match.ended(); ++step) {
      const std::size_t active = match.activeIndex();
      const std::string playerId = match.player(active).id;
      const Json projection = match.projectionFor(playerId);
      for (const auto& action : projection["actionOptions"]["actions"]) {
        const Json& options = action["targetPolicy"]["options"];
        if (action["command"]["type"] != "play-card" || options.empty()) continue;
        const std::string instance = action["command"]["instanceId"];
        EXPECT_EQ(action["targetPolicy"]["minTargets"], 1);
        EXPECT_EQ(action["targetPolicy"]["maxTargets"], 1);
        // The extra parentheses keep the commas between the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(options.back(), (Json{{"kind", "player"}, {"playerId", match.player(1 - active).id}}));
        // In order: no target, two targets, the caster, an unknown object, and a player id under
        // the wrong key. If the spell has a single option, the second case names it twice, which
        // is still over the maximum of one.
        const std::vector<Json> refused{
            Json::array(),
            Json::array({options.front(), options.back()}),
            Json::array({{{"kind", "player"}, {"playerId", playerId}}}),
            Json::array({{{"kind", "object"}, {"objectId", "nowhere"}}}),
            Json::array({{{"kind", "player"}, {"objectId", match.player(1 - active).id}}}),
        };
        for (const auto& targets : refused) {
          const auto outcome =
              match.apply(playerId, {{"type", "play-card"}, {"instanceId", instance}, {"targets", targets}});
          EXPECT_EQ(outcome.errorCode, "invalid_command") << targets.dump();
        }
        // Read after the refusals. The same card must still be playable, so a refused command may
        // not have used it up.
        const std::int64_t before = match.player(active).score;
        ASSERT_TRUE(
            match.apply(playerId, {{"type", "play-card"}, {"instanceId", instance}, {"targets", {options.back()}}})
                .applied);
        EXPECT_EQ(match.player(active).score, before + 2) << "aiming at the opponent earns two points";
        return;
      }
      Json command = match.prompt()
                         ? Json{{"type", "respond-to-prompt"}, {"promptId", match.prompt()->id}, {"optionId", "skip"}}
                         : Json{{"type", "pass"}};
      // Units take no targets.
      for (const auto& action : projection["actionOptions"]["actions"]) {
        // A play-card that gets here has no options, since one with options would have returned
        // above.
        if (action["command"]["type"] == "play-card") {
          Json aimed = action["command"];
          aimed["targets"] = Json::array({{{"kind", "player"}, {"playerId", match.player(1 - active).id}}});
          EXPECT_EQ(match.apply(playerId, aimed).errorCode, "invalid_command");
        }
      }
      ASSERT_TRUE(match.apply(playerId, command).applied);
    }
  }
  FAIL() << "no seed dealt an affordable spell";
}

}  // namespace
}  // namespace lumenfall::server
