// The v2 table inside the application shell: both pages, both switches, and the name used in a room.
#include <gtest/gtest.h>

#include "tests/native/support/app_fixture.h"

namespace lumenfall::testing {
namespace {

using app::PageId;
using namespace ui;

constexpr std::string_view kV2Lobby = "协议 v2 房间";

TEST(V2TableWiring, RoomAndMatchPagesShowTheV2TableAndTheMatchSwitchWorksBothWays) {
  AppFixture app;
  app.controller().navigate(PageId::Room);
  EXPECT_NE(findByRole(app.view(), "region", kV2Lobby), nullptr);
  EXPECT_NE(findByRole(app.view(), "button", "切换回旧房间界面"), nullptr);

  app.controller().navigate(PageId::GameTable);
  EXPECT_NE(findByRole(app.view(), "region", kV2Lobby), nullptr);
  app.clickButton("切换回旧对局界面");
  EXPECT_FALSE(app.controller().protocolV2Chosen());
  EXPECT_EQ(findByRole(app.view(), "region", kV2Lobby), nullptr);
  app.clickButton("使用协议 v2 对局界面");
  EXPECT_TRUE(app.controller().protocolV2Chosen());
  EXPECT_NE(findByRole(app.view(), "region", kV2Lobby), nullptr);

  // Leaving from the table shows the room page.
  app.controller().leaveV2Room();
  EXPECT_EQ(app.controller().activePage(), PageId::Room);
}

TEST(V2TableWiring, TheNameUsedForARoomBecomesTheProfileName) {
  struct Case {
    const char* typed;
    const char* expected;
    bool saved;
  };
  const Case cases[] = {
      {"  北辰  ", "北辰", true},
      {"   ", "玩家", false},
      // Too long for the profile: used for this run only.
      {"一二三四五六七八九十一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四五六七八九十一二三四五",
       false},
  };
  for (const Case& c : cases) {
    AppFixture app;
    app.controller().adoptV2PlayerName(c.typed);
    EXPECT_EQ(app.controller().playerName(), c.expected) << c.typed;
    const bool stored = app.local.entries.contains(std::string(app::kPlayerProfileKey)) &&
                        app.local.entries.at(std::string(app::kPlayerProfileKey)).find(c.expected) != std::string::npos;
    EXPECT_EQ(stored, c.saved) << c.typed;
  }
}

}  // namespace
}  // namespace lumenfall::testing
