// The player profile: stored record, validation by code points, and the page's form.
#include <gtest/gtest.h>

#include "client/app/profile/player_profile.h"
#include "tests/native/support/app_fixture.h"

namespace lumenfall::app {
namespace {

using testing::AppFixture;

// Lengths in these tests are counts of pieces: 25 times 名 is 25 code points but 75 bytes of UTF-8.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A record that is missing, malformed or of another schema version gives the whole default
// profile. In a readable record each bad field falls back alone and the good ones are kept.
TEST(PlayerProfileTest, LoadingFallsBackFieldByField) {
  struct Case {
    std::optional<std::string> stored;
    PlayerProfile expected;
  };
  const std::string longName = repeat("名", 30);
  // The avatar "dragon" becomes Rune while name and bio survive; a name of 30 characters becomes
  // 玩家 while the blade avatar stays; a bio of 161 characters becomes empty. A schema version
  // written as 1.0 counts as 1.
  const Case cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"not json", {}},
      {"[1]", {}},
      {R"({"schemaVersion":2,"name":"阿尔","avatar":"star","bio":"x"})", {}},
      {R"({"schemaVersion":1,"name":"  阿尔  ","avatar":"star","bio":" 旅人 "})", {"阿尔", Avatar::Star, "旅人"}},
      {R"({"schemaVersion":1.0,"name":"阿尔","avatar":"leaf","bio":""})", {"阿尔", Avatar::Leaf, ""}},
      {R"({"schemaVersion":1,"name":"阿尔","avatar":"dragon","bio":"旅人"})", {"阿尔", Avatar::Rune, "旅人"}},
      {R"({"schemaVersion":1,"name":")" + longName + R"(","avatar":"blade","bio":"旅人"})",
       {"玩家", Avatar::Blade, "旅人"}},
      {R"({"schemaVersion":1,"name":"   ","avatar":7,"bio":null})", {}},
      {R"({"schemaVersion":1,"name":"阿尔","bio":")" + repeat("字", 161) + R"("})", {"阿尔", Avatar::Rune, ""}},
  };
  for (const auto& c : cases) {
    platform::MemoryStorage storage;
    // Without a stored value the key stays absent, which is a different case from a key holding an
    // empty string.
    if (c.stored) storage.entries[std::string(kPlayerProfileKey)] = *c.stored;
    EXPECT_EQ(loadPlayerProfile(storage), c.expected) << c.stored.value_or("(missing)");
  }
  platform::MemoryStorage unreadable;
  // A storage that cannot be read gives the default profile, just like an empty one.
  unreadable.failReads = true;
  EXPECT_EQ(loadPlayerProfile(unreadable), PlayerProfile{});
}

TEST(PlayerProfileTest, ValidationCountsCodePointsAndTrims) {
  struct Case {
    std::string name;
    std::string bio;
    bool nameError;
    bool bioError;
  };
  // Trimming comes before counting: the bio of 160 characters with two spaces on each side is 164
  // code points as typed, yet it passes. The last case breaks both limits and must report both
  // errors, not just the first one found.
  const Case cases[] = {
      {repeat("😀", 24), "", false, false},  // 24 code points, 48 UTF-16 units
      {repeat("名", 25), "", true, false},
      {"   ", "", true, false},
      {"", "", true, false},
      {"阿尔", "  " + repeat("字", 160) + "  ", false, false},
      {"阿尔", repeat("字", 161), false, true},
      {"", repeat("字", 161), true, true},
  };
  for (const auto& c : cases) {
    const auto result = validateProfileForm({c.name, "star", c.bio});
    EXPECT_EQ(result.nameError.has_value(), c.nameError) << c.name;
    EXPECT_EQ(result.bioError.has_value(), c.bioError) << c.bio;
    if (c.nameError) EXPECT_EQ(*result.nameError, "昵称需为 1 到 24 个字。");
    if (c.bioError) EXPECT_EQ(*result.bioError, "个人简介最多 160 个字。");
    // A profile is returned exactly when neither field has an error, so callers can test for it
    // alone.
    EXPECT_EQ(result.profile.has_value(), !c.nameError && !c.bioError);
  }
  // An unknown avatar is not a form error; it turns into Rune, as it does when loading.
  const auto clean = validateProfileForm({"  阿尔  ", "unknown", " 旅人 "});
  ASSERT_TRUE(clean.profile);
  EXPECT_EQ(*clean.profile, (PlayerProfile{"阿尔", Avatar::Rune, "旅人"}));
}

TEST(PlayerProfileTest, SaveWritesTheVersionedRecordTrimmed) {
  platform::MemoryStorage storage;
  ASSERT_TRUE(savePlayerProfile(storage, {"  阿尔 ", "leaf", " 旅人 "}));
  // Compares the stored text as a whole, so the order of the keys is fixed along with the trimmed
  // values.
  EXPECT_EQ(storage.entries.at(std::string(kPlayerProfileKey)),
            R"({"schemaVersion":1,"name":"阿尔","avatar":"leaf","bio":"旅人"})");
  // An invalid form and a failed write both come back as false; the return value alone does not
  // tell them apart.
  EXPECT_FALSE(savePlayerProfile(storage, {"", "leaf", ""}));
  storage.failWrites = true;
  EXPECT_FALSE(savePlayerProfile(storage, {"阿尔", "leaf", ""}));
}

// Walks one form through a refused save, a correction, a good save and a failed write. The order
// matters: the last step needs a saved profile to fall back on.
TEST(ProfilePageTest, EditingSavingAndFailedWrites) {
  AppFixture app;
  app.controller().navigate(PageId::Profile);
  const ui::Node* page = ui::findByRole(app.view(), "region", "个人信息管理");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(ui::containsText(*page, "这些资料只保存在本机（这台电脑的浏览器存储里），没有账号后端，也不会上传。"));
  EXPECT_TRUE(ui::containsText(*page, "从四个预设图案中选一个（符文、利刃、星辰、新叶）。"));
  EXPECT_TRUE(ui::containsText(*page, "1 到 24 个字（当前 2）。进入房间时会用这个昵称。"));

  const auto inputs = ui::findAll(app.view(), [](const ui::Node& n) { return n.tag == "input"; });
  ASSERT_EQ(inputs.size(), 1u);
  // 24 code points of two UTF-16 units each make 48, so the field never blocks a valid name.
  EXPECT_EQ(*inputs[0]->attr("maxlength"), "48");
  // Writes made at start (the protocol v2 session logs its connection) are not the form's.
  const int writesBefore = app.local.writeCount;
  // 25 名 are only 25 units and fit the field's limit of 48, so it is the check on submit that has
  // to refuse them.
  ui::input(*inputs[0], repeat("名", 25));
  const ui::Node* form = ui::findByRole(app.view(), "form", "个人信息");
  ASSERT_NE(form, nullptr);
  ui::submit(*form);
  auto alerts = ui::findAllByRole(app.view(), "alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(ui::textContent(*alerts[0]), "昵称需为 1 到 24 个字。");
  // The refused form must not have touched the storage.
  EXPECT_EQ(app.local.writeCount, writesBefore);

  // Any edit clears the errors.
  const auto field = ui::findAll(app.view(), [](const ui::Node& n) { return n.tag == "input"; });
  ui::input(*field[0], " 阿尔 ");
  EXPECT_TRUE(ui::findAllByRole(app.view(), "alert").empty());
  // The counter shows the trimmed length: the typed text has four characters, two of them spaces.
  EXPECT_TRUE(ui::containsText(app.view(), "（当前 2）"));

  app.clickButton("星辰");
  const ui::Node* star = ui::findByRole(app.view(), "button", "星辰");
  ASSERT_NE(star, nullptr);
  // The choice shows as pressed before anything is saved, so it lives in the form until the
  // submit.
  EXPECT_EQ(*star->attr("aria-pressed"), "true");

  ui::submit(*ui::findByRole(app.view(), "form", "个人信息"));
  EXPECT_TRUE(ui::containsText(app.view(), "已保存到本机。"));
  // After a good save the controller holds the trimmed name and the new avatar without reloading.
  EXPECT_EQ(app.controller().profile(), (PlayerProfile{"阿尔", Avatar::Star, ""}));
  EXPECT_EQ(app.controller().playerName(), "阿尔");

  app.local.failWrites = true;
  const auto field2 = ui::findAll(app.view(), [](const ui::Node& n) { return n.tag == "input"; });
  ui::input(*field2[0], "新名字");
  ui::submit(*ui::findByRole(app.view(), "form", "个人信息"));
  EXPECT_TRUE(ui::containsText(app.view(), "保存失败：本机存储不可用，请检查浏览器存储权限后重试。"));
  EXPECT_EQ(app.controller().playerName(), "阿尔") << "a failed write keeps the previous profile";
}

TEST(ProfilePageTest, NameChangedElsewhereResetsTheForm) {
  AppFixture app;
  app.controller().navigate(PageId::Profile);
  const auto field = ui::findAll(app.view(), [](const ui::Node& n) { return n.tag == "input"; });
  // Submitting an empty name leaves an alert on the page, so the test can see the outside change
  // remove it.
  ui::input(*field[0], "");
  ui::submit(*ui::findByRole(app.view(), "form", "个人信息"));
  ASSERT_EQ(ui::findAllByRole(app.view(), "alert").size(), 1u);

  // A name set outside the form replaces what was typed there and drops the old error with it.
  app.controller().setPlayerName("房间里的名字");
  EXPECT_EQ(app.controller().profileEditor().form().name, "房间里的名字");
  EXPECT_TRUE(ui::findAllByRole(app.view(), "alert").empty());
}

TEST(ProfilePageTest, NoteAppearsWhileARoomIsOpen) {
  AppFixture app;
  app.controller().navigate(PageId::Profile);
  // Checked first without a room, so the later match shows that the note depends on the room being
  // open.
  EXPECT_FALSE(ui::containsText(app.view(), "下次进入房间"));
  app.controller().applyRoomSessionFacts({.roomId = "r1", .roomStatus = "waiting"});
  // Navigates again so that the profile page is in view whatever the new room facts did to the
  // current page.
  app.controller().navigate(PageId::Profile);
  EXPECT_TRUE(ui::containsText(
      app.view(), "你正在房间里：这里改的昵称只用于下次进入房间，不会改动当前房间里已经确定 的玩家身份。"));
}

}  // namespace
}  // namespace lumenfall::app
