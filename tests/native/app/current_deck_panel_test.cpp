// The lobby's current deck panel read through its view tree.
#include <gtest/gtest.h>

#include "client/app/room_protocol/current_deck_panel.h"
#include "client/ui/query.h"

namespace lumenfall::app {
namespace {

using cards::DeckZone;

// Holds the panel's inputs, its recorded callbacks and the last rendered tree. The callbacks
// capture this, so a copied or moved fixture would still write to the original object.
struct PanelFixture {
  PanelFixture() {
    // A missing id is recorded as a marker, which keeps choosing the draft distinct from choosing
    // a saved deck. The library's own selection is left unchanged.
    events.selectDeck = [this](std::optional<std::string> id) { selections.push_back(id.value_or("<draft>")); };
    events.saveAsNamed = [] {};
    events.updateSelected = [this] { ++updates; };
    events.deleteSelected = [] {};
    events.editDeck = [] {};
    events.draftNameChanged = [this](std::string name) { library.nameField = std::move(name); };
  }

  // Returns a reference to the stored tree, so the next call replaces what earlier references show
  // and leaves node pointers from the previous tree stale.
  const ui::Node& render(const room::GateInputs& inputs) {
    tree = currentDeckPanel(library, deck, room::computeRoomGate(inputs), StarterDeckOffer{}, events);
    return tree;
  }

  cards::DeckLibraryPanel library;
  cards::Deck deck;
  CurrentDeckPanelEvents events;
  std::vector<std::string> selections;
  int updates = 0;
  ui::Node tree;
};

TEST(CurrentDeckPanel, SummarisesTheDeckByZoneInZoneOrder) {
  cards::Deck deck;
  EXPECT_EQ(currentDeckSummary(deck), "暂无卡牌 · 打开卡组编辑即可开始搭建");
  // Zones are filled in a different order from the expected text, so insertion order can't pass
  // the test. The main deck adds 3 + 37 = 40, and 40 + 12 + 1 gives 53.
  deck.zone(DeckZone::Legend)["LF-L1"] = 1;
  deck.zone(DeckZone::Runes)["LF-R1"] = 12;
  deck.zone(DeckZone::MainDeck)["LF-1"] = 3;
  deck.zone(DeckZone::MainDeck)["LF-2"] = 37;
  EXPECT_EQ(currentDeckSummary(deck), "53 张 · 主卡组 40 · 符文 12 · 传说 1");
}

TEST(CurrentDeckPanel, WithoutASelectionTheDraftIsShownAndUpdateIsExplained) {
  PanelFixture panel;
  const ui::Node& view = panel.render(room::GateInputs{});
  ASSERT_EQ(ui::accessibleName(view), "当前卡组");
  EXPECT_TRUE(ui::containsText(view, "当前草稿"));
  EXPECT_TRUE(ui::containsText(view, "草稿 · 尚未提交"));
  const ui::Node* update = ui::findByRole(view, "button", "更新所选卡组");
  ASSERT_NE(update, nullptr);
  EXPECT_TRUE(ui::isDisabled(*update));
  // The disabled button carries its reason as a title; the attribute is checked for null before it
  // is dereferenced.
  ASSERT_NE(update->attr("title"), nullptr);
  EXPECT_EQ(*update->attr("title"), "请先选择一个已保存的卡组");
  EXPECT_TRUE(ui::isDisabled(*ui::findByRole(view, "button", "删除所选")));
  EXPECT_TRUE(ui::containsText(view, "创建或加入房间都会使用这副卡组；进入等待区后仍可切换。"));
}

TEST(CurrentDeckPanel, SelectorFollowsTheGateAndReportsTheChoice) {
  PanelFixture panel;
  panel.library.library.decks.push_back({"deck-1", "烈焰速攻", "2026-12-01T00:00:00.000Z", {}});
  panel.library.selectedDeckId = "deck-1";

  room::GateInputs playing;
  playing.connected = true;
  playing.roomStatus = "playing";
  const ui::Node& blocked = panel.render(playing);
  const ui::Node* selector = ui::findByRole(blocked, "combobox", "选择要使用的卡组");
  ASSERT_NE(selector, nullptr);
  EXPECT_TRUE(ui::isDisabled(*selector));
  EXPECT_TRUE(ui::containsText(blocked, "对局进行中，无法切换卡组。"));
  EXPECT_TRUE(ui::containsText(blocked, "烈焰速攻"));
  // A running match blocks switching decks, but not updating the saved deck that is selected.
  EXPECT_FALSE(ui::isDisabled(*ui::findByRole(blocked, "button", "更新所选卡组")));

  const ui::Node& open = panel.render(room::GateInputs{});
  // The selector is looked up again because rendering replaced the tree; the reference named
  // blocked now shows the open state as well.
  selector = ui::findByRole(open, "combobox", "选择要使用的卡组");
  ASSERT_FALSE(ui::isDisabled(*selector));
  ui::Event pick;
  pick.type = "change";
  // An empty value stands for the draft and reaches the callback as no id, hence the marker in the
  // first expected entry.
  pick.value = "";
  ui::fire(*selector, pick);
  pick.value = "deck-1";
  ui::fire(*ui::findByRole(panel.render(room::GateInputs{}), "combobox", "选择要使用的卡组"), pick);
  EXPECT_EQ(panel.selections, (std::vector<std::string>{"<draft>", "deck-1"}));
}

}  // namespace
}  // namespace lumenfall::app
