// Display settings: reading stored records field by field, writes that must succeed before a change
// shows, and the settings page and match controls as a player uses them.
#include <gtest/gtest.h>

#include "client/app/settings/display_settings.h"
#include "client/app/settings/display_settings_view.h"
#include "client/platform/fake/memory_storage.h"
#include "client/ui/query.h"

namespace lumenfall::app {
namespace {

using platform::MemoryStorage;

// Puts the raw text under the settings key of a fresh store and loads it, so no case sees an entry
// left by another. The settings come back by value and outlast the local storage.
DisplaySettings loadFrom(const std::string& stored) {
  MemoryStorage storage;
  storage.entries[std::string(kDisplaySettingsKey)] = stored;
  return loadDisplaySettings(&storage);
}

// Two kinds of fallback are kept apart here: a bad field inside an accepted record costs only that
// field, while a record that is not accepted gives the defaults as a whole.
TEST(DisplaySettingsLoad, ReadsFieldByFieldAndFallsBackToDefaults) {
  const DisplaySettings defaults;
  struct Case {
    const char* stored;
    DisplaySettings expected;
  };
  // The expected values are positional: card scale, reduced motion, card names, concede
  // confirmation. "huge" falls back to Medium while the valid reducedMotion beside it survives;
  // "no" and 0 are not booleans, so both fields return to true. From the schemaVersion 2 row on,
  // even a well-formed "small" is ignored.
  const Case cases[] = {
      {R"({"schemaVersion":1,"cardScale":"huge","reducedMotion":true})", {CardScale::Medium, true, true, true}},
      {R"({"schemaVersion":1,"cardScale":"large","reducedMotion":false,"showCardNames":false,"confirmConcede":false})",
       {CardScale::Large, false, false, false}},
      {R"({"schemaVersion":1,"cardScale":"small","showCardNames":"no","confirmConcede":0})",
       {CardScale::Small, false, true, true}},
      {R"({"schemaVersion":2,"cardScale":"small","reducedMotion":true})", defaults},
      {R"({"cardScale":"small"})", defaults},
      {R"(["small"])", defaults},
      {"{not json", defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(loadFrom(c.stored), c.expected);
  }

  // The record is valid and differs from the defaults, so getting the defaults back can only come
  // from the failed read. A null storage must give the same result.
  MemoryStorage unreadable;
  unreadable.entries[std::string(kDisplaySettingsKey)] = R"({"schemaVersion":1,"cardScale":"small"})";
  unreadable.failReads = true;
  EXPECT_EQ(loadDisplaySettings(&unreadable), defaults);
  EXPECT_EQ(loadDisplaySettings(nullptr), defaults);
}

TEST(DisplaySettingsLoad, SavedSettingsReadBackAndAFailedChangeKeepsTheOldOnes) {
  MemoryStorage storage;
  DisplaySettingsHolder holder(&storage);
  // Each field differs from its default, so one that was not written or not read back would break
  // the comparisons below.
  DisplaySettings next{CardScale::Small, true, false, false};
  ASSERT_TRUE(holder.change(next));
  // Compares the exact text, which fixes the key order and the schemaVersion that loading insists
  // on.
  EXPECT_EQ(
      storage.entries[std::string(kDisplaySettingsKey)],
      R"({"schemaVersion":1,"cardScale":"small","reducedMotion":true,"showCardNames":false,"confirmConcede":false})");
  EXPECT_EQ(loadDisplaySettings(&storage), next);

  // With the write refused, the holder must go on reporting the last saved settings and give the
  // reason in error().
  storage.failWrites = true;
  EXPECT_FALSE(holder.change(DisplaySettings{}));
  EXPECT_EQ(holder.settings(), next);
  EXPECT_EQ(holder.error(), std::string(kDisplaySettingsSaveFailed));

  // A later change that does get written replaces the settings and clears the earlier error.
  storage.failWrites = false;
  ASSERT_TRUE(holder.change(DisplaySettings{}));
  EXPECT_EQ(holder.settings(), DisplaySettings{});
  EXPECT_FALSE(holder.error());
}

// A page bound to a holder, re-rendered after every change as the application does.
struct SettingsScreen {
  explicit SettingsScreen(MemoryStorage* storage) : holder(storage) {}

  // The callback captures this, so the screen has to outlive the trees it renders. It drops the
  // result of change(); a refused write is seen only through holder.error() in the next binding.
  DisplaySettingsBinding binding() {
    return {holder.settings(), holder.error(), [this](const DisplaySettings& next) { holder.change(next); }};
  }
  // Returns a reference to the one tree member. The next call to page() or controls() replaces its
  // nodes, so node pointers taken from an earlier render must not be used after it.
  const ui::Node& page() {
    tree = settingsPage(binding(), ui::text(""));
    return tree;
  }
  // The open state of the confirmation is kept on the screen, not in the tree. A press only sets
  // confirmationOpen through the last callback, and the group appears or disappears at the next
  // call.
  const ui::Node& controls(bool concedeAllowed) {
    MatchControlsBinding controls{binding(),
                                  [] {},
                                  [] {},
                                  {},
                                  [this] { ++concessions; },
                                  concedeAllowed,
                                  confirmationOpen,
                                  [this](bool open) { confirmationOpen = open; }};
    tree = matchControls(controls);
    return tree;
  }

  DisplaySettingsHolder holder;
  ui::Node tree;
  int concessions = 0;
  bool confirmationOpen = false;
};

// Matches the whole label text and returns null when no label fits. The result points into root
// and is valid only as long as that tree is.
const ui::Node* checkbox(const ui::Node& root, std::string_view label) {
  // The check box sits inside its label; find the label by text, then its input.
  for (const ui::Node* labelNode :
       ui::findAll(root, [&](const ui::Node& n) { return n.tag == "label" && ui::textContent(n) == label; })) {
    // A label holding no check box, or several, is passed over instead of guessing which one is
    // meant.
    const auto boxes = ui::findAllByRole(*labelNode, "checkbox");
    if (boxes.size() == 1) return boxes.front();
  }
  return nullptr;
}

TEST(DisplaySettingsView, TheSettingsPageShowsTheGroupsAndAppliesEachChangeAtOnce) {
  MemoryStorage storage;
  SettingsScreen screen(&storage);
  const ui::Node& page = screen.page();
  EXPECT_EQ(ui::roleOf(page), "region");
  EXPECT_EQ(ui::accessibleName(page), "显示设置");
  EXPECT_TRUE(ui::containsText(page, "仅影响本机显示，不改变对局状态。"));
  for (const char* legend : {"卡牌尺寸", "动画与文字", "对局操作"}) {
    EXPECT_EQ(ui::findAllByText(page, legend).size(), 1u) << legend;
  }
  const auto radios = ui::findAllByRole(page, "radio");
  ASSERT_EQ(radios.size(), 3u);
  ui::Event pick;
  pick.type = "change";
  pick.checked = true;
  // The handler changes the holder and leaves the tree alone, so the radios found above are still
  // valid here. The third radio stands for Large.
  ASSERT_TRUE(ui::fire(*radios[2], pick));
  EXPECT_EQ(screen.holder.settings().cardScale, CardScale::Large);

  // Renders again so the check box is bound to the settings after the scale change, not to those
  // of the first render.
  const ui::Node* names = checkbox(screen.page(), "显示卡牌名称");
  ASSERT_NE(names, nullptr);
  ui::Event off;
  off.type = "change";
  off.checked = false;
  ASSERT_TRUE(ui::fire(*names, off));
  EXPECT_FALSE(screen.holder.settings().showCardNames);
  // Compares the whole record, so both the radio and the check box change must have reached the
  // store.
  EXPECT_EQ(loadDisplaySettings(&storage), screen.holder.settings());
}

// Writes fail from the start, so the holder still has its defaults when the box is pressed.
TEST(DisplaySettingsView, WithoutWorkingStorageAToggleStaysOffAndTheErrorShows) {
  MemoryStorage storage;
  storage.failWrites = true;
  SettingsScreen screen(&storage);
  const ui::Node* motion = checkbox(screen.page(), "减少动态效果");
  ASSERT_NE(motion, nullptr);
  ui::Event on;
  on.type = "change";
  on.checked = true;
  // This asserts that the event was delivered, not that the change was saved; the refused save
  // shows up in the checks below.
  ASSERT_TRUE(ui::fire(*motion, on));

  // The alert needs a new render, because the error enters the page through binding().
  const ui::Node& page = screen.page();
  const auto alerts = ui::findAllByRole(page, "alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(ui::textContent(*alerts.front()), kDisplaySettingsSaveFailed);
  EXPECT_FALSE(screen.holder.settings().reducedMotion);
}

TEST(DisplaySettingsView, ConcedingAsksOnceMoreOnlyWhenTheSettingSaysSo) {
  MemoryStorage storage;
  SettingsScreen screen(&storage);

  // Confirmation on: the first press opens it, "确认认输" concedes.
  const ui::Node* concede = ui::findByRole(screen.controls(true), "button", "认输");
  ASSERT_NE(concede, nullptr);
  ASSERT_TRUE(ui::click(*concede));
  EXPECT_EQ(screen.concessions, 0);
  const ui::Node& confirming = screen.controls(true);
  ASSERT_NE(ui::findByRole(confirming, "group", "认输确认"), nullptr);
  // Confirming does two things in one press: it counts the concession and closes the group through
  // the open-state callback.
  ASSERT_TRUE(ui::click(*ui::findByRole(confirming, "button", "确认认输")));
  EXPECT_EQ(screen.concessions, 1);
  EXPECT_FALSE(screen.confirmationOpen);

  // "取消" closes it without conceding.
  ASSERT_TRUE(ui::click(*ui::findByRole(screen.controls(true), "button", "认输")));
  // Each press works on a new render, since "取消" exists only in a tree built after the group was
  // opened.
  ASSERT_TRUE(ui::click(*ui::findByRole(screen.controls(true), "button", "取消")));
  EXPECT_EQ(screen.concessions, 1);
  EXPECT_EQ(ui::findByRole(screen.controls(true), "group", "认输确认"), nullptr);

  // Confirmation off: one press concedes.
  ASSERT_TRUE(screen.holder.change(DisplaySettings{CardScale::Medium, false, true, false}));
  // The group is closed at this point, so the count going from 1 to 2 comes from this single
  // press.
  ASSERT_TRUE(ui::click(*ui::findByRole(screen.controls(true), "button", "认输")));
  EXPECT_EQ(screen.concessions, 2);

  // Not allowed: the button is disabled and pressing it does nothing.
  const ui::Node* blocked = ui::findByRole(screen.controls(false), "button", "认输");
  ASSERT_NE(blocked, nullptr);
  EXPECT_TRUE(ui::isDisabled(*blocked));
  // The result of the click is left unchecked; what matters is that the count stays at 2.
  ui::click(*blocked);
  EXPECT_EQ(screen.concessions, 2);

  const ui::Node& controls = screen.controls(true);
  EXPECT_EQ(ui::accessibleName(controls), "对局控制");
  EXPECT_NE(ui::findByRole(controls, "button", "返回首页"), nullptr);
  EXPECT_NE(ui::findByRole(controls, "button", "返回房间"), nullptr);
}

}  // namespace
}  // namespace lumenfall::app
