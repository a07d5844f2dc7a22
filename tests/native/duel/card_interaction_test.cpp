// Cards as controls on a "lumenfall-duel-v3-actions-1" table: popovers, drags and drops, the pending
// choice popover, and where a popover goes on screen.
#include <gtest/gtest.h>

#include "client/duel/location_id.h"
#include "tests/native/duel/table_harness.h"

namespace lumenfall::duel::testing {
namespace {

using ui::findByRole;

// The fixture without its pending choice, so no popover opens by itself.
DuelProjection calmFixture() {
  // The JSON is edited before it is read, so the reader meets an explicit null choice and value()
  // demands that it accepts the result. Tests that want the popover to open by itself load the
  // fixture with its choice instead.
  Json value = loadFixture(kV3A);
  value["match"]["frame"]["pendingChoice"] = nullptr;
  return readDuelProjection(value).value();
}

// The event names its drop target by kind and id; the target is not worked out from the point.
// That is why (100, 300) can mean a base in one test and a battlefield in another.
ui::Event dropAt(double x, double y, std::string kind, std::string id) {
  ui::Event event = pointer("pointerup", x, y);
  event.dropKind = std::move(kind);
  event.dropId = std::move(id);
  return event;
}

// The rows follow from a gap and margin of 8 and a popover width of 320. Beside the first anchor,
// left is 100 + 80 + 8 = 188. An anchor at 1300 would put it at 1388 and run past 1400, so it
// flips to 1300 - 8 - 320 = 972. A window 300 wide leaves 300 - 2 * 8 = 284 for the width; left is
// then the margin itself, which does not count as a flip. NaN and negative sizes must give zeros,
// since a NaN would otherwise spread through the sums.
TEST(CardInteraction, PopoverPlacement) {
  struct Case {
    const char* name;
    Rect anchor;
    double width, height;
    double left, top, popoverWidth;
    bool flipped;
  };
  const std::vector<Case> cases{
      {"room on the right", {100, 200, 80, 112}, 1400, 900, 188, 200, 320, false},
      {"right edge flips to the left", {1300, 200, 80, 112}, 1400, 900, 972, 200, 320, true},
      {"narrow window pins to the margin", {100, 200, 80, 112}, 300, 900, 8, 200, 284, false},
      {"low anchor is lifted into the window", {100, 850, 80, 40}, 1400, 900, 188, 472, 320, false},
      {"nonsense sizes count as zero", {NAN, NAN, -5, 0}, NAN, NAN, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no measured height the popover is taken to be 420 tall, so the anchor at 850 is lifted
    // to 900 - 8 - 420 = 472. The height of 100 passed after the loop gives 900 - 8 - 100 = 792
    // for the same anchor.
    const PopoverPlacement place = placePopover(c.anchor, c.width, c.height, std::nullopt);
    EXPECT_DOUBLE_EQ(place.left, c.left);
    EXPECT_DOUBLE_EQ(place.top, c.top);
    EXPECT_DOUBLE_EQ(place.width, c.popoverWidth);
    EXPECT_EQ(place.flipped, c.flipped);
  }
  // A measured height lets a low popover stand lower.
  EXPECT_DOUBLE_EQ(placePopover({100, 850, 80, 40}, 1400, 900, 100).top, 792);
}

TEST(CardInteraction, ActionableCardsOpenTheirPopovers) {
  TableHarness table(calmFixture());
  // The tree is a snapshot. Events change the table's state, and a new render is needed to see the
  // effect. Node pointers lead into the tree they were found in, so after root is assigned again
  // the popover has to be looked up anew.
  ui::Node root = table.render();
  // Hand card with a play action, a rune with a power action, units that may move; the opponent's
  // cards and cards without actions stay inspect-only.
  for (const char* name : {"操作卡牌：烈焰箭", "操作符文：风暴符文"})
    EXPECT_NE(findByRole(root, "button", name), nullptr) << name;
  EXPECT_NE(findByRole(root, "button", "查看大图：潮汐护盾"), nullptr);
  EXPECT_NE(findByRole(root, "button", "查看大图：夜枭"), nullptr);

  ASSERT_TRUE(fireOn(root, "button", "操作卡牌：烈焰箭", pointer("click", 120, 650)));
  root = table.render();
  const ui::Node* popover = findByRole(root, "dialog", "烈焰箭");
  ASSERT_NE(popover, nullptr);
  // These numbers agree with the low anchor in the placement table: 472 + 420 = 892, which keeps
  // the margin of 8 in a window 900 high.
  EXPECT_EQ(*popover->attr("data-place"), "left:188px;top:472px;width:320px;max-height:420px");
  ASSERT_NE(findByRole(*popover, "button", "查看大图"), nullptr);
  ui::click(*findByRole(*popover, "button", "打出：烈焰箭"));
  // Window actions such as playing a card arrive in packets, while payments such as the rune's
  // below arrive as bare commands. Checking the matching list therefore also checks which route
  // the action took.
  ASSERT_EQ(table.packets.size(), 1u);
  EXPECT_EQ(toJson(table.packets[0].command), Json::parse(R"({"type":"play-card","cardUID":"h1","windowId":"w-7"})"));
  EXPECT_EQ(findByRole(table.render(), "dialog", "烈焰箭"), nullptr);

  // The rune's popover offers its payment action and sends the payment command.
  root = table.render();
  ASSERT_TRUE(fireOn(root, "button", "操作符文：风暴符文", pointer("click", 10, 10)));
  root = table.render();
  // The button is searched for inside the dialog, so a control with the same name elsewhere on the
  // table cannot satisfy the test.
  ui::click(*findByRole(*findByRole(root, "dialog", "风暴符文"), "button", "回收符文获得力量"));
  ASSERT_EQ(table.commands.size(), 1u);
  EXPECT_EQ(toJson(table.commands[0]), Json::parse(R"({"type":"rune-power","uid":"r1"})"));
}

TEST(CardInteraction, DraggingAHandCardOntoTheBasePlaysIt) {
  TableHarness table(calmFixture());
  const std::string ownBase = baseLocationId("p1");
  ui::Node root = table.render();
  ASSERT_TRUE(fireOn(root, "button", "操作卡牌：烈焰箭", pointer("pointerdown", 100, 600)));
  // Five pixels is still a click.
  fireOn(root, "button", "操作卡牌：烈焰箭", pointer("pointermove", 103, 604));
  // From (100, 600) to (103, 604) is sqrt(3 * 3 + 4 * 4) = 5. The drop that follows names a valid
  // base and still sends nothing, because a drag that has not moved is no drag.
  EXPECT_FALSE(table.state.interaction.drag->moved);
  fireOn(root, "button", "操作卡牌：烈焰箭", dropAt(103, 604, "base", ownBase));
  EXPECT_TRUE(table.packets.empty());

  ASSERT_TRUE(fireOn(root, "button", "操作卡牌：烈焰箭", pointer("pointerdown", 100, 600)));
  // Forty pixels are past the threshold. The table is rendered between the move and the drop
  // because the highlight depends on the drag in progress.
  fireOn(root, "button", "操作卡牌：烈焰箭", pointer("pointermove", 100, 560));
  root = table.render();
  // The viewer's base is highlighted; the opponent's is not.
  const ui::Node* mat = findByRole(root, "region", "我方基地");
  EXPECT_NE(mat->attr("class")->find("drop-target"), std::string::npos);
  EXPECT_EQ(findByRole(root, "region", "对手基地")->attr("class")->find("drop-target"), std::string::npos);
  fireOn(root, "button", "操作卡牌：烈焰箭", dropAt(100, 300, "base", ownBase));
  ASSERT_EQ(table.packets.size(), 1u);
  EXPECT_EQ(table.packets[0].command.cardUID, "h1");
  // The click that ends the same gesture opens nothing.
  fireOn(root, "button", "操作卡牌：烈焰箭", pointer("click", 100, 300));
  EXPECT_FALSE(table.state.interaction.popover.has_value());
  // From the keyboard right after, it opens.
  ui::Event keyboard = pointer("click", 0, 0);
  // A click made from the keyboard has a detail of 0, while a mouse click carries its click count.
  // This tells the two apart, so the suppression left over from the drag does not swallow a
  // deliberate key press.
  keyboard.detail = 0;
  fireOn(root, "button", "操作卡牌：烈焰箭", keyboard);
  EXPECT_TRUE(table.state.interaction.popover.has_value());
}

TEST(CardInteraction, DropsOnOtherLocationsOrAmbiguousMovesOpenOrDoNothing) {
  // Dropped on the opponent's base: nothing.
  TableHarness hand(calmFixture());
  ui::Node root = hand.render();
  fireOn(root, "button", "操作卡牌：烈焰箭", pointer("pointerdown", 100, 600));
  fireOn(root, "button", "操作卡牌：烈焰箭", pointer("pointermove", 100, 500));
  // The pointer has moved 100 pixels, so the drag itself counts. Compared with the successful drop
  // in the test above, the location differs in its owner, p2, and that is what stops it.
  fireOn(root, "button", "操作卡牌：烈焰箭", dropAt(100, 100, "base", baseLocationId("p2")));
  EXPECT_TRUE(hand.packets.empty());
  EXPECT_FALSE(hand.state.interaction.popover.has_value());

  // A unit that two moves could bring to the same battlefield opens the popover with the first
  // move preselected.
  Json value = loadFixture(kV3A);
  value["match"]["frame"]["pendingChoice"] = nullptr;
  // The copy keeps the units and destinations of a-move and changes its id and label, so dropping
  // u1 on bf-2 fits both. It is appended at the end, which leaves a-move first and makes it the
  // one preselected.
  Json second = value["actions"][5];
  second["id"] = "a-move-2";
  second["label"] = "冲锋";
  value["actions"].push_back(second);
  TableHarness units(readDuelProjection(value).value());
  root = units.render();
  // Two units carry this name, so the name alone does not pick one; the first is u1, as the
  // expected selection shows. attr gives a null pointer for a missing attribute, hence the test
  // before the comparison. The pointers stay usable because root is not assigned again until the
  // events have been fired.
  const auto faces = ui::findAll(root, [](const ui::Node& n) {
    const auto* label = n.attr("aria-label");
    return label && *label == "操作卡牌：山岭卫士";
  });
  ASSERT_EQ(faces.size(), 2u);
  const ui::Node* first = faces[0];
  ui::fire(*first, pointer("pointerdown", 100, 600));
  ui::fire(*first, pointer("pointermove", 100, 400));
  ui::fire(*first, dropAt(100, 300, "battlefield", battlefieldLocationId("bf-2")));
  EXPECT_TRUE(units.packets.empty());
  ASSERT_TRUE(units.state.interaction.popover.has_value());
  EXPECT_EQ(units.state.interaction.popover->title, "选择操作");
  EXPECT_EQ(units.state.interaction.popover->initialSelection.actionId, "a-move");
  EXPECT_EQ(units.state.interaction.popover->initialSelection.moveUnitUIDs, std::vector<std::string>{"u1"});

  // With only one move it goes out at once.
  TableHarness single(calmFixture());
  root = single.render();
  const auto singleFaces = ui::findAll(root, [](const ui::Node& n) {
    const auto* label = n.attr("aria-label");
    return label && *label == "操作卡牌：山岭卫士";
  });
  ui::fire(*singleFaces[0], pointer("pointerdown", 100, 600));
  ui::fire(*singleFaces[0], pointer("pointermove", 100, 400));
  ui::fire(*singleFaces[0], dropAt(100, 300, "battlefield", battlefieldLocationId("bf-2")));
  ASSERT_EQ(single.packets.size(), 1u);
  // The location id is itself JSON text, an array of kind and instance held in a string, hence the
  // escaped quotes.
  EXPECT_EQ(toJson(single.packets[0].command),
            Json::parse(R"({"type":"standard-move","windowId":"w-7","unitUIDs":["u1"],
                            "destinationLocationId":"[\"duel-battlefield\",\"bf-2\"]"})"));
}

TEST(CardInteraction, PendingChoiceOpensOncePerSceneAndChoice) {
  TableHarness table(readFixture(kV3A));
  ui::Node root = table.render();
  // No event has been fired yet: rendering a table with a pending choice is enough to open the
  // popover.
  ASSERT_TRUE(table.state.interaction.popover.has_value());
  // Anchored at the chain's last card, titled without a touched card.
  EXPECT_EQ(table.state.interaction.popover->anchorKind, AnchorKind::ChainEnd);
  const ui::Node* popover = findByRole(root, "dialog", "处理选择");
  ASSERT_NE(popover, nullptr);
  EXPECT_TRUE(ui::containsText(*popover, "选择模式（选 1-1）"));
  ui::click(*findByRole(*popover, "button", "关闭卡牌操作"));
  root = table.render();
  EXPECT_EQ(findByRole(root, "dialog", "处理选择"), nullptr);
  // The same scene does not reopen it; the action area's button does; a new state version does.
  ui::click(*findByRole(root, "button", "处理选择"));
  EXPECT_NE(findByRole(table.render(), "dialog", "处理选择"), nullptr);
  // Clearing the popover directly does not clear the memory that this choice was already shown, so
  // the next render stays quiet. Raising the version by one turns the same choice into a new
  // scene, and it opens again.
  table.state.interaction.popover.reset();
  EXPECT_EQ(findByRole(table.render(), "dialog", "处理选择"), nullptr);
  table.projection.match.stateVersion += 1;
  EXPECT_NE(findByRole(table.render(), "dialog", "处理选择"), nullptr);
}

TEST(CardInteraction, CombatDamageIsAssignedFromThePopoverAtItsBattlefield) {
  Json value = loadFixture(kV3A);
  // The budget of 2 equals the lethal need of the single target, so giving u4 both points is a
  // complete split. The popover takes its anchor from fieldLocationId.
  value["match"]["frame"]["pendingChoice"] =
      Json::parse(R"({"active":true,"choiceId":"combat-1","kind":"combat-allocation",
        "fieldLocationId":"[\"duel-battlefield\",\"bf-2\"]","side":"attacker","budget":2,
        "targets":[{"unitObjectId":"u4","lethalNeed":2}]})");
  // The fixture offers the damage action disabled, with a reason. Both are changed so that the
  // action fits the combat choice put in above.
  value["actions"][7]["enabled"] = true;
  value["actions"][7].erase("reason");
  TableHarness table(readDuelProjection(value).value());
  ui::Node root = table.render();
  ASSERT_TRUE(table.state.interaction.popover.has_value());
  EXPECT_EQ(table.state.interaction.popover->anchorKind, AnchorKind::Location);
  EXPECT_EQ(table.state.interaction.popover->anchorValue, battlefieldLocationId("bf-2"));
  const ui::Node* popover = findByRole(root, "dialog", "处理选择");
  ASSERT_NE(popover, nullptr);
  // Hidden until the page has measured the battlefield it stands next to.
  EXPECT_NE(popover->attr("class")->find("unplaced"), std::string::npos);
  // The measurement reaches the table as an event on the popover, carrying the measured height.
  // The class that hides the popover is gone from the next render.
  ui::Event measured = pointer("anchormeasure", 0, 0);
  measured.measuredHeight = 200;
  ui::fire(*popover, measured);
  root = table.render();
  popover = findByRole(root, "dialog", "处理选择");
  EXPECT_EQ(popover->attr("class")->find("unplaced"), std::string::npos);
  // The amount is entered as text and must come out as the number 2 in the command. The render
  // afterwards replaces the tree, so the dialog is looked up again before confirming.
  ui::input(*findByRole(*popover, "", "分配给 夜枭 的数量"), "2");
  root = table.render();
  ui::click(*findByRole(*findByRole(root, "dialog", "处理选择"), "button", "确认分配战斗伤害"));
  ASSERT_EQ(table.packets.size(), 1u);
  EXPECT_EQ(toJson(table.packets[0].command),
            Json::parse(R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[
              {"unitObjectId":"u4","amount":2}]})"));
}

TEST(CardInteraction, GoldTokensOpenFromTheKeyboardAndSpectatorsSendNothing) {
  Json value = loadFixture(kV3);
  TableHarness gold(readDuelProjection(value).value());
  // v3 without window actions: no card is a control.
  ui::Node root = gold.render();
  EXPECT_TRUE(ui::findAll(root, [](const ui::Node& n) { return n.attr("data-uid") != nullptr; }).empty());

  Json actions = loadFixture(kV3A);
  actions["match"]["frame"]["pendingChoice"] = nullptr;
  // The token and the action added below share the uid g9. That link is what lets the token's
  // popover offer the action.
  actions["match"]["resources"]["bases"][0]["goldTokens"] = Json::parse(
      R"([{"uid":"g9","readied":true,"ownerPlayerId":"p1","controllerPlayerId":"p1","locationId":"[\"duel-base\",\"p1\"]"}])");
  actions["actions"].push_back(
      Json::parse(R"({"id":"a-gold","kind":"gold-power","label":"使用金币","enabled":true,"uid":"g9"})"));
  TableHarness table(readDuelProjection(actions).value());
  root = table.render();
  const ui::Node* token = findByRole(root, "button", "金币 就绪");
  ASSERT_NE(token, nullptr);
  // Enter opens the token's popover without any pointer event. Unlike a hand card's popover, it
  // has no button for a large picture.
  ui::fire(*token, ui::Event{.type = "keydown", .key = "Enter"});
  root = table.render();
  const ui::Node* popover = findByRole(root, "dialog", "资源操作");
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(findByRole(*popover, "button", "查看大图"), nullptr);
  ui::click(*findByRole(*popover, "button", "使用金币"));
  ASSERT_EQ(table.commands.size(), 1u);
  EXPECT_EQ(toJson(table.commands[0]), Json::parse(R"({"type":"gold-power","uid":"g9"})"));

  Json watched = loadFixture(kV3A);
  // A spectator's view has no viewer id, no hand for the first player and no offered actions. The
  // pending choice keeps just its active flag, so the table must cope with a choice it knows
  // nothing more about.
  watched["viewerPlayerId"] = nullptr;
  watched["match"]["players"][0].erase("hand");
  watched["actions"] = Json::array();
  watched["match"]["frame"]["pendingChoice"] = Json{{"active", true}};
  TableHarness spectator(readDuelProjection(watched).value());
  root = spectator.render();
  // Collects enabled button elements other than inspection, scroll targets, chat and log; rfind
  // with position 0 serves as a prefix test. Nothing may be left over. The message in the check
  // below indexes the first element, which works on an empty list because the message is built on
  // failure alone.
  const auto enabledButtons = ui::findAll(root, [](const ui::Node& n) {
    if (ui::roleOf(n) != "button" || ui::isDisabled(n)) return false;
    const std::string name = ui::accessibleName(n);
    return name.rfind("查看大图：", 0) != 0 && n.attr("data-scroll-target") == nullptr && n.tag == "button" &&
           name != "聊天" && name != "日志";
  });
  // Only the "更多操作" summary and inspection remain; nothing that sends.
  EXPECT_TRUE(enabledButtons.empty()) << ui::accessibleName(*enabledButtons[0]);
  EXPECT_TRUE(spectator.commands.empty());
}

}  // namespace
}  // namespace lumenfall::duel::testing
