// The deck builder page as the player meets it, through the whole application with scripted answers.
#include <gtest/gtest.h>

#include "client/cards/server_base_url.h"
#include "client/core/allowed_image_origin.h"
#include "tests/native/cards/catalog_fixtures.h"
#include "tests/native/support/app_fixture.h"

namespace lumenfall::app {
namespace {

using core::Json;
using testing::AppFixture;
using ui::containsText;
using ui::findAllByRole;
using ui::findByRole;

const std::string kArtSource = std::string(kAllowedImageOrigin) + "/art/scout.png";

// Builds four cards for three rule identities: two printings of one unit, a banned card and a
// rune. Together they cover shared copy limits, a limit of zero and zone filtering.
Json builderCatalog() {
  Json scout = cards::testing::cardJson("lf-001", "SCOUT");
  scout["localizedName"] = "烈焰斥候";
  scout["imageUrl"] = kArtSource;
  // Copied after the name and image are set, so both printings match the same search. Only the id,
  // the variant and the null image differ.
  Json scoutAlt = scout;
  scoutAlt["id"] = "lf-001a";
  scoutAlt["variant"] = "alternate";
  scoutAlt["imageUrl"] = nullptr;
  Json relic = cards::testing::cardJson("lf-002", "RELIC");
  relic["localizedName"] = "禁忌遗物";
  relic["banned"] = true;
  relic["availabilityReason"] = "banned";
  Json rune = cards::testing::cardJson("lf-003", "RUNE");
  rune["cardType"] = "rune";
  rune["localizedName"] = "余烬符文";
  return cards::testing::catalogJson({scout, scoutAlt, relic, rune});
}

class DeckBuilderViewTest : public ::testing::Test {
 protected:
  // Opens the page and answers the catalogue request, so tests built on this fixture begin with
  // loaded cards. EXPECT is used because gtest's ASSERT macros return from the function and can't
  // be used in a constructor.
  explicit DeckBuilderViewTest(bool withBridge = false) : app_(withBridge) {
    app_.controller().navigate(PageId::DeckBuilder);
    EXPECT_TRUE(app_.http.respond(200, builderCatalog().dump()));
  }

  const ui::Node& view() { return app_.view(); }
  // Looks the control up in the current view on each call, so a test needn't hold nodes across
  // updates. A missing control records a failure and yields an empty static node, which keeps the
  // returned reference valid.
  const ui::Node& control(std::string_view role, std::string_view name) {
    const ui::Node* node = findByRole(view(), role, name);
    EXPECT_NE(node, nullptr) << role << " " << name;
    static const ui::Node none;
    return node ? *node : none;
  }
  void type(std::string_view name, std::string text) { ui::input(control("textbox", name), std::move(text)); }
  void press(std::string_view name) { EXPECT_TRUE(ui::click(control("button", name))) << name; }
  std::string valueOf(std::string_view name) { return control("textbox", name).value.value_or(""); }
  // Refers to the live deck; a test that wants to compare against an earlier state has to copy it.
  const cards::Deck& deck() { return app_.controller().deckService().deck(); }

  AppFixture app_;
};

TEST_F(DeckBuilderViewTest, AddingShowsCountsAndDisabledReasons) {
  EXPECT_NE(findByRole(view(), "region", "卡组状态"), nullptr);
  EXPECT_TRUE(containsText(view(), "卡组总计 0 张 · 当前区域：主卡组"));
  type("搜索卡名或规则身份", "烈焰");
  // Two printings match but count as one result, since matches are grouped by rule identity.
  EXPECT_TRUE(containsText(view(), "0 张已选 · 1 个匹配结果"));
  for (int i = 0; i < 3; ++i) press("添加 烈焰斥候 lf-001");
  EXPECT_EQ(deck().zone(cards::DeckZone::MainDeck), (cards::ZoneMap{{"lf-001", 3}}));
  EXPECT_TRUE(containsText(view(), "3/3 · 剩余 0"));
  EXPECT_TRUE(containsText(view(), "卡组总计 3 张 · 当前区域：主卡组"));
  // The limit of three is shared by the printings: three copies of lf-001 also block adding
  // lf-001a. Removing lf-001a is blocked for another reason, as the deck holds none of it.
  EXPECT_TRUE(ui::isDisabled(control("button", "添加 烈焰斥候 lf-001a")));
  EXPECT_TRUE(ui::isDisabled(control("button", "移除 烈焰斥候 lf-001a")));
  // Dropping to two copies frees one place, which either printing may take.
  press("移除 烈焰斥候 lf-001");
  EXPECT_FALSE(ui::isDisabled(control("button", "添加 烈焰斥候 lf-001a")));

  type("搜索卡名或规则身份", "禁忌");
  // A banned card has a limit of zero, so its add button is disabled although no copy is in the
  // deck.
  EXPECT_TRUE(containsText(view(), "0/0 · 剩余 0"));
  EXPECT_TRUE(ui::isDisabled(control("button", "添加 禁忌遗物 lf-002")));
  EXPECT_FALSE(ui::findAllByText(view(), "禁用").empty());

  // The rune exists, but the main deck is the current zone and the search lists only cards that
  // fit it. Switching the zone below makes the same query match, with a limit of 12.
  type("搜索卡名或规则身份", "符文");
  EXPECT_TRUE(containsText(view(), "没有匹配的卡牌"));
  press("符文");
  EXPECT_TRUE(containsText(view(), "当前区域：符文"));
  EXPECT_TRUE(containsText(view(), "0/12 · 剩余 12"));
}

TEST_F(DeckBuilderViewTest, SavesIntoTheLibraryAndShowsValidation) {
  type("搜索卡名或规则身份", "烈焰");
  press("添加 烈焰斥候 lf-001");
  EXPECT_TRUE(containsText(view(), "还没有保存的卡组。填写名称后点“保存为命名卡组”。"));
  EXPECT_TRUE(ui::isDisabled(control("button", "删除所选")));
  type("卡组名称", "火焰速攻");
  press("保存为命名卡组");
  EXPECT_TRUE(containsText(view(), "已保存卡组「火焰速攻」。"));
  const ui::Node& saved = control("list", "已保存的卡组");
  ASSERT_EQ(findAllByRole(saved, "listitem").size(), 1u);
  // The text of the row's parts is joined without separators: the deck name, its card count and
  // the label of the load button.
  EXPECT_EQ(ui::textContent(*findAllByRole(saved, "listitem").front()), "火焰速攻1 张载入");
  EXPECT_FALSE(ui::isDisabled(control("button", "删除所选")));
  EXPECT_EQ(*control("button", "载入 火焰速攻").attr("title"), "载入到当前草稿");

  press("校验卡组");
  // The button stays disabled while the answer is outstanding, which prevents a second request for
  // the same check.
  EXPECT_TRUE(ui::isDisabled(control("button", "校验卡组")));
  ASSERT_EQ(app_.http.pending.size(), 1u);
  EXPECT_NE(app_.http.pending.front().request.body.find("\"lf-001\""), std::string::npos);
  Json invalid = cards::testing::validationJson();
  invalid["valid"] = false;
  // Deck issues and printing issues arrive in separate arrays but are shown in one list, deck
  // issues first.
  invalid["issues"] = Json::array({{{"code", "too-few"}, {"message", "主卡组至少需要 40 张。"}}});
  invalid["printingIssues"] = Json::array({{{"cardId", "lf-001"}, {"status", "x"}, {"message", "印刷不可用。"}}});
  ASSERT_TRUE(app_.http.respond(200, invalid.dump()));
  const ui::Node* result = findByRole(view(), "region", "服务端校验结果");
  ASSERT_NE(result, nullptr);
  const auto items = findAllByRole(*result, "listitem");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(ui::textContent(*items[0]), "主卡组至少需要 40 张。");
  EXPECT_EQ(ui::textContent(*items[1]), "印刷不可用。");

  // The button works again after a failed validation, and the new answer replaces the shown
  // result.
  press("校验卡组");
  ASSERT_TRUE(app_.http.respond(200, cards::testing::validationJson().dump()));
  EXPECT_TRUE(containsText(view(), "服务端校验通过。"));
}

TEST_F(DeckBuilderViewTest, ExportThenImportRoundTrips) {
  type("搜索卡名或规则身份", "烈焰");
  press("添加 烈焰斥候 lf-001");
  press("添加 烈焰斥候 lf-001a");
  // A copy, not a reference, because the removal below changes the live deck and the import has to
  // be compared with the state before it.
  const cards::Deck built = deck();
  type("卡组名称", "不会用于导出");
  press("导出当前卡组");
  const std::string exported = valueOf("当前卡组 JSON");
  // The export uses a fixed name, not the one typed into the name field. The import then takes
  // that name from the file.
  EXPECT_NE(exported.find("\"name\": \"导入卡组\""), std::string::npos);

  // Makes the current deck differ from the exported one, so the comparison after the import can't
  // pass unless the import really replaced it.
  press("移除 烈焰斥候 lf-001");
  type("粘贴卡组文件内容", exported);
  press("导入卡组");
  EXPECT_TRUE(containsText(view(), "已导入卡组「导入卡组」。导入后需提交服务端校验。"));
  EXPECT_TRUE(containsText(view(), "已导入「导入卡组」，请校验后提交给房间。"));
  EXPECT_EQ(deck(), built);
  // A successful import also stores the deck in the library, which was empty until here, and fills
  // in the name field.
  EXPECT_EQ(app_.controller().deckLibrary().library.decks.size(), 1u);
  EXPECT_EQ(app_.controller().deckLibrary().nameField, "导入卡组");

  // The unknown card id makes the whole import fail: the error names zone and card, while the deck
  // and the library keep their contents.
  type("粘贴卡组文件内容", R"({"name": "x", "deck": {"mainDeck": {"lf-404": 1}}})");
  press("导入卡组");
  EXPECT_TRUE(containsText(view(), "导入失败：卡组区域 mainDeck：目录中不存在该卡牌：lf-404"));
  EXPECT_EQ(deck(), built);
  EXPECT_EQ(app_.controller().deckLibrary().library.decks.size(), 1u);
}

TEST_F(DeckBuilderViewTest, ImportWaitsForTheCatalogue) {
  // Submitting the server form loads the catalogue again. Import needs it to check card ids and is
  // disabled meanwhile; export works from the current deck and stays enabled.
  EXPECT_TRUE(ui::submit(control("form", "仓库服务")));
  EXPECT_TRUE(containsText(view(), "正在加载官方仓库..."));
  EXPECT_TRUE(containsText(view(), "请等待目录加载完成；房间已准备时需先取消准备，再导入卡组。"));
  EXPECT_TRUE(ui::isDisabled(control("button", "导入卡组")));
  EXPECT_FALSE(ui::isDisabled(control("button", "导出当前卡组")));
  // Every attempt fails; the catalogue retries three times before it gives up.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Answers whatever is pending until respond reports that nothing is left; advancing the timers
    // then lets the next retry start.
    while (app_.http.respond(503, "")) {
    }
    app_.timers.advance(1000);
  }
  EXPECT_TRUE(containsText(view(), "仓库服务返回错误 503。"));
}

// A catalogue that arrives while the player is elsewhere is made ready for the search in a task of its
// own; opening the deck pages then lists the cards without building them again.
TEST(DeckBuilderPreparation, ANewCatalogueIsReadyBeforeTheDeckPagesOpen) {
  AppFixture app;
  DeckBuilderPage& page = app.controller().deckBuilder();
  EXPECT_TRUE(app.http.respond(200, builderCatalog().dump()));
  // Read after the catalogue has arrived but before timers run, so the increase below belongs to
  // the scheduled task and not to the response itself.
  const std::uint64_t before = page.builderGeneration();
  app.timers.advance(0);
  const std::uint64_t prepared = page.builderGeneration();
  EXPECT_GT(prepared, before);

  app.controller().navigate(PageId::DeckBuilder);
  const ui::Node* list = findByRole(app.view(), "list", "匹配的卡牌");
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->children.empty());
  // An unchanged generation shows that opening the page reused the prepared cards; a rebuild would
  // have raised it.
  EXPECT_EQ(page.builderGeneration(), prepared);
}

// A large catalogue lists one page of groups and the rest a page at a time; the count line and the
// button count every match, and a search keeps its own matches.
TEST(DeckBuilderWindow, ListsOnePageOfGroupsAndMoreOnRequest) {
  std::vector<Json> cards;
  for (int i = 0; i < 130; ++i) {
    const std::string number = std::to_string(1000 + i);
    Json card = cards::testing::cardJson("lf-" + number, "CANON-" + number);
    // Every tenth card gets the name the search looks for: i = 0, 10, up to 120, which is 13 of
    // the 130.
    card["localizedName"] = (i % 10 == 0 ? "焰" : "潮") + number;
    cards.push_back(std::move(card));
  }
  AppFixture app;
  app.controller().navigate(PageId::DeckBuilder);
  ASSERT_TRUE(app.http.respond(200, cards::testing::catalogJson(cards).dump()));
  // Fetches the list from the current view each time, so it can be called after a click or a new
  // query. A missing list counts as zero.
  const auto shown = [&app] {
    const ui::Node* list = findByRole(app.view(), "list", "匹配的卡牌");
    return list ? list->children.size() : 0;
  };
  const auto press = [&app](std::string_view name) {
    const ui::Node* button = findByRole(app.view(), "button", name);
    return button && ui::click(*button);
  };
  EXPECT_EQ(shown(), DeckBuilderPage::kGroupsPerPage);
  EXPECT_TRUE(containsText(app.view(), "0 张已选 · 130 个匹配结果"));
  // The label gives what remains after the first page of 60: 130 - 60 = 70. The second page brings
  // the list to 120 and the third adds only the last 10.
  ASSERT_TRUE(press("显示更多（还有 70 个）"));
  EXPECT_EQ(shown(), 120U);
  ASSERT_TRUE(press("显示更多（还有 10 个）"));
  EXPECT_EQ(shown(), 130U);
  EXPECT_EQ(findByRole(app.view(), "button", "显示更多（还有 0 个）"), nullptr);

  const ui::Node* query = findByRole(app.view(), "textbox", "搜索卡名或规则身份");
  ASSERT_NE(query, nullptr);
  ui::input(*query, "焰");
  EXPECT_EQ(shown(), 13U);
  EXPECT_TRUE(containsText(app.view(), "0 张已选 · 13 个匹配结果"));
  // This is the card with i = 120, the last of the thirteen matches, so the filtered list reaches
  // the end of the catalogue.
  EXPECT_TRUE(containsText(app.view(), "焰1120"));
}

// The classes of the page's top-level blocks, in order.
std::vector<std::string> pageBlocks(const ui::Node& root) {
  const auto pages = ui::findAll(root, [](const ui::Node& n) {
    const std::string* c = n.attr("class");
    return c && *c == "deck-builder-page";
  });
  std::vector<std::string> blocks;
  // With no page, or more than one, the result is empty and fails the comparison with the expected
  // order. A child without a class keeps its place as an empty string.
  if (pages.size() != 1) return blocks;
  for (const ui::Node& child : pages[0]->children) blocks.push_back(child.attr("class") ? *child.attr("class") : "");
  return blocks;
}

// Messages sit next to the control that caused them, and the search list stands in a column beside
// the library instead of below the import panel.
TEST_F(DeckBuilderViewTest, MessagesSitNextToTheirControlsAndTheSearchBesideTheLibrary) {
  const std::vector<std::string> columns{"deck-summary", "deck-server-form", "deck-validation-row",
                                         "deck-builder-columns"};
  EXPECT_EQ(pageBlocks(view()), columns);
  // The vector is temporary, but the pointer copied out of it refers to a node in the
  // application's view and doesn't depend on the vector.
  const ui::Node* side = ui::findAll(view(), [](const ui::Node& n) {
                           return n.attr("class") && *n.attr("class") == "deck-builder-side";
                         }).front();
  EXPECT_NE(findByRole(*side, "region", "卡组库"), nullptr);
  EXPECT_EQ(findByRole(*side, "region", "组卡搜索"), nullptr);
  EXPECT_NE(findByRole(view(), "region", "组卡搜索"), nullptr);

  press("校验卡组");
  ASSERT_TRUE(app_.http.respond(200, cards::testing::validationJson().dump()));
  // The row is looked up after the response, because the result region appears only once the
  // answer has been handled.
  const ui::Node* row = ui::findAll(view(), [](const ui::Node& n) {
                          return n.attr("class") && *n.attr("class") == "deck-validation-row";
                        }).front();
  EXPECT_NE(findByRole(*row, "button", "校验卡组"), nullptr);
  EXPECT_NE(findByRole(*row, "region", "服务端校验结果"), nullptr);

  EXPECT_TRUE(ui::submit(control("form", "仓库服务")));
  for (int attempt = 0; attempt < 4; ++attempt) {
    while (app_.http.respond(503, "")) {
    }
    app_.timers.advance(1000);
  }
  // The catalogue error takes its place directly after the server form, ahead of the validation
  // row; the other blocks keep their order.
  const std::vector<std::string> failed{"deck-summary", "deck-server-form", "catalog-state error",
                                        "deck-validation-row", "deck-builder-columns"};
  EXPECT_EQ(pageBlocks(view()), failed);
}

// Separates real image addresses, in tree order, from the number of placeholders, so a test can
// see an image turn from one into the other.
struct Images {
  std::vector<std::string> sources;
  std::size_t placeholders = 0;
};

Images imagesIn(const ui::Node& root) {
  Images images;
  for (const ui::Node* img : ui::findAll(root, [](const ui::Node& n) { return n.tag == "img"; })) {
    images.sources.push_back(*img->attr("src"));
  }
  // Placeholders are found by role and accessible name, not by tag; each comparison adds 0 or 1 to
  // the count.
  for (const ui::Node* node : findAllByRole(root, "img"))
    images.placeholders += ui::accessibleName(*node) == "No card image";
  return images;
}

class CardArtTest : public DeckBuilderViewTest {};

TEST_F(CardArtTest, WithoutBridgeTheListUsesTheImageEndpoint) {
  type("搜索卡名或规则身份", "烈焰");
  const std::string base = app_.controller().deckService().options().serverAddress;
  const std::string scout = cards::cardImageEndpoint(base, "lf-001");
  const std::string alternate = cards::cardImageEndpoint(base, "lf-001a");
  const Images shown = imagesIn(view());
  // One match produces three images: the lf-001 address appears twice, followed by the alternate
  // printing. The remote source set for lf-001 isn't used without a bridge.
  EXPECT_EQ(shown.sources, (std::vector<std::string>{scout, scout, alternate}));
  EXPECT_EQ(shown.placeholders, 0u);

  // A failed image turns into the placeholder; the other printing's address still loads.
  const auto failing =
      ui::findAll(view(), [&](const ui::Node& n) { return n.tag == "img" && *n.attr("src") == alternate; });
  ASSERT_EQ(failing.size(), 1u);
  EXPECT_TRUE(ui::fire(*failing.front(), {"error"}));
  const Images after = imagesIn(view());
  EXPECT_EQ(after.sources, (std::vector<std::string>{scout, scout}));
  EXPECT_EQ(after.placeholders, 1u);
}

TEST_F(CardArtTest, PreviewOpensAndCloses) {
  type("搜索卡名或规则身份", "烈焰");
  press("预览 烈焰斥候 普通版");
  const auto dialogs = findAllByRole(view(), "dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(containsText(*dialogs.front(), "官方中文正文不可用"));
  // The autofocus mark moves with the dialog: it is on the close button while the preview is open,
  // and back on the button that opened it after Escape.
  EXPECT_NE(control("button", "关闭预览").attr("data-autofocus"), nullptr);
  EXPECT_EQ(*control("button", "预览 烈焰斥候 普通版").attr("aria-expanded"), "true");

  ui::Event tab{"keydown"};
  tab.key = "Tab";
  // The dialog handles Tab but stays open, so only the Escape below closes it.
  EXPECT_TRUE(ui::fire(*findAllByRole(view(), "dialog").front(), tab));
  EXPECT_EQ(findAllByRole(view(), "dialog").size(), 1u);
  ui::Event escape{"keydown"};
  escape.key = "Escape";
  EXPECT_TRUE(ui::fire(*findAllByRole(view(), "dialog").front(), escape));
  EXPECT_TRUE(findAllByRole(view(), "dialog").empty());
  EXPECT_NE(control("button", "预览 烈焰斥候 普通版").attr("data-autofocus"), nullptr);

  // Opened a second time to test the other way out, a pointer press on the backdrop.
  press("预览 烈焰斥候 普通版");
  const auto backdrop = ui::findAll(
      view(), [](const ui::Node& n) { return n.attr("class") && *n.attr("class") == "card-preview-backdrop"; });
  ASSERT_EQ(backdrop.size(), 1u);
  EXPECT_TRUE(ui::fire(*backdrop.front(), {"pointerdown"}));
  EXPECT_TRUE(findAllByRole(view(), "dialog").empty());
}

// Runs the same page setup with a host bridge present, which changes how the image addresses are
// chosen.
class CardArtWithBridgeTest : public DeckBuilderViewTest {
 protected:
  CardArtWithBridgeTest() : DeckBuilderViewTest(true) {}
};

TEST_F(CardArtWithBridgeTest, AllowedSourcesGoThroughTheImageCache) {
  type("搜索卡名或规则身份", "烈焰");
  const std::string base = app_.controller().deckService().options().serverAddress;
  const Images shown = imagesIn(view());
  ASSERT_EQ(shown.sources.size(), 3u);
  // Searching backwards from position 0 tests for a prefix: the local image scheme, the card id
  // and the start of the source parameter. The encoded source after it is not compared.
  EXPECT_EQ(shown.sources[0].rfind("lmimg://localhost/lf-001?src=", 0), 0u) << shown.sources[0];
  // The alternate printing has no remote source: it keeps the room service's endpoint.
  EXPECT_EQ(shown.sources[2], cards::cardImageEndpoint(base, "lf-001a"));
}

}  // namespace
}  // namespace lumenfall::app
