// The sentence the match's live region speaks: the result first, then a choice waiting for the player,
// then whose turn it is.
#include <gtest/gtest.h>

#include "client/app/shell/match_announcer.h"
#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::app {
namespace {

using core::Json;
using duel::testing::Edit;
using duel::testing::loadFixture;
using duel::testing::set;

// Builds the smallest projection the room cases need: turn 3, with p1 named 晨星 and p2 named 暮影.
// The prompt is filled in when promptFor names a player; left out, the match has no choice
// waiting.
room::FoundationProjection roomProjection(std::string phase, std::string active,
                                          std::optional<std::string> winner = std::nullopt,
                                          std::optional<std::string> promptFor = std::nullopt) {
  room::FoundationProjection projection;
  projection.phase = std::move(phase);
  projection.turnNumber = 3;
  projection.activePlayerId = std::move(active);
  projection.winnerPlayerId = std::move(winner);
  projection.players = {room::FoundationPlayer{.id = "p1", .name = "晨星"},
                        room::FoundationPlayer{.id = "p2", .name = "暮影"}};
  if (promptFor) {
    room::Prompt prompt;
    prompt.id = "prompt-1";
    prompt.playerId = *promptFor;
    projection.prompt = prompt;
  }
  return projection;
}

// The sentence depends on the viewer as well as the state. With p1 active and a prompt for p2, p2
// hears about the choice while p1 still hears that it is their turn. An empty viewer id matches
// neither seat, so the active player is named instead of being addressed as "you".
TEST(MatchAnnouncerTest, RoomMatchSentences) {
  struct Case {
    room::FoundationProjection projection;
    std::string viewer;
    std::string expected;
  };
  const std::vector<Case> cases{
      {roomProjection("ended", "p1", "p1"), "p1", "对局结束，你获胜了。"},
      {roomProjection("ended", "p1", "p1"), "p2", "对局结束，晨星 获胜。"},
      {roomProjection("ended", "p1"), "p2", "对局结束，没有胜者。"},
      {roomProjection("main", "p1", std::nullopt, "p2"), "p2", "第 3 回合，有新的 Prompt 等待你选择。"},
      {roomProjection("main", "p1", std::nullopt, "p2"), "p1", "第 3 回合，轮到你行动。"},
      {roomProjection("main", "p2"), "p1", "第 3 回合，轮到 暮影 行动。"},
      {roomProjection("main", "p2"), "", "第 3 回合，轮到 暮影 行动。"},
  };
  for (const Case& c : cases) EXPECT_EQ(roomMatchAnnouncement(c.projection, c.viewer), c.expected) << c.expected;
}

TEST(MatchAnnouncerTest, DuelSentences) {
  struct Case {
    const char* fixture;
    std::vector<Edit> edits;
    std::string expected;
  };
  // The two ended cases differ in the seat given 8 points: index 1 yields "you won" and index 0
  // names 晨星, so the score picks the winner and the viewer sits at index 1.
  const std::vector<Case> cases{
      {duel::testing::kV2, {}, "准备阶段：换牌。"},
      {duel::testing::kV3, {}, "第 2 回合，轮到你行动。"},
      {duel::testing::kV3,
       {set("/match/frame/turnPlayerId", "p1"), set("/match/frame/priorityPlayerId", "p1"),
        set("/actions", Json::array())},
       "第 2 回合，轮到 晨星 行动。"},
      {duel::testing::kV3A, {}, "第 4 回合，有待你完成的选择。"},
      {duel::testing::kV3,
       {set("/match/frame/phase", "ended"), set("/match/scoring/players/1/points", 8), set("/actions", Json::array())},
       "对局结束，你获胜了。"},
      {duel::testing::kV3,
       {set("/match/frame/phase", "ended"), set("/match/scoring/players/0/points", 8), set("/actions", Json::array())},
       "对局结束，晨星 获胜。"},
  };
  for (const Case& c : cases) {
    // The fixture is loaded anew for each case, so one case's edits cannot reach the next.
    Json value = loadFixture(c.fixture);
    for (const Edit& edit : c.edits) edit(value);
    const auto projection = duel::readDuelProjection(value);
    // Stops the whole test, later cases included, because the next line dereferences the
    // projection.
    ASSERT_TRUE(projection.has_value()) << c.expected << ": the edited fixture must still be a projection";
    EXPECT_EQ(duelAnnouncement(*projection), c.expected);
  }
}

}  // namespace
}  // namespace lumenfall::app
