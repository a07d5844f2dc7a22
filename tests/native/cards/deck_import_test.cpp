/*
 * Checks the way from pasted deck file text to a deck and back. parseDeckFile gives either a named
 * deck or one error text, importDeckText hands an accepted deck to an operation supplied by the
 * caller and words the outcome, and exportDeckText writes text that the parser reads again. The
 * tests share a small catalogue in which one canonical id has two printings and another has one,
 * so a card reference can resolve, be ambiguous or match nothing. Catalogues and decks are built
 * inside the tests, so no order between them matters.
 */
#include "client/cards/deck_import_export.h"

#include <gtest/gtest.h>

#include "tests/native/cards/deck_test_cards.h"

namespace lumenfall::cards {
namespace {

using testing::catalogCard;

// "p1" and "p2" are printings of one card "SHARED"; "solo" is the only printing of card "SOLO".
std::vector<CatalogCard> importCatalog() {
  // The refusal of "SHARED" as ambiguous and the reading of "SOLO" as "solo" both rest on these
  // counts: a second printing of SOLO would turn the accepted references into errors.
  return {catalogCard("p1", "SHARED"), catalogCard("p2", "SHARED", {{"variant", "alternate"}}),
          catalogCard("solo", "SOLO")};
}

struct RefusalCase {
  const char* input;
  const char* message;
};

// Some rows hold several problems to pin which one is reported. A reserved field wins over a name
// of the wrong type, and in the last row quantity 0 wins over both the unlisted card "ghost" and
// the unknown zone "graveyard".
TEST(DeckImportRefusals, FirstProblemGivesItsMessage) {
  // Duplicates are judged after references are resolved: "solo" and "SOLO" are different keys but
  // the same printing, so the pair is refused under the id "solo". Quantities must be JSON
  // numbers, so the text "2" fails just as 0, 61, 2.5 and a missing quantity do.
  const RefusalCase cases[] = {
      {"  \n", "请粘贴卡组文件内容。"},
      {"{", "卡组文件不是有效的 JSON 文本。"},
      {"[]", "卡组文件的顶层必须是一个 JSON 对象。"},
      {"\"text\"", "卡组文件的顶层必须是一个 JSON 对象。"},
      {R"({"__proto__": {}})", "卡组文件包含保留字段：__proto__"},
      {R"({"name": 1, "constructor": 1})", "卡组文件包含保留字段：constructor"},
      {R"({"name": 5})", "卡组名称必须是字符串。"},
      {R"({"deck": []})", "卡组字段 deck 必须是一个对象。"},
      {R"({"deck": {"prototype": {}}})", "卡组区域包含保留字段：prototype"},
      {R"({"deck": {"graveyard": {}}})", "未知的卡组区域：graveyard"},
      {R"({"deck": {"runes": 3}})", "卡组区域 runes 必须是「卡牌→数量」对象或卡牌条目数组。"},
      {R"({"deck": {"mainDeck": [3]}})", "卡组区域 mainDeck 的卡牌条目必须是对象。"},
      {R"({"deck": {"mainDeck": [{"cardId": "p1", "quantity": 1, "note": 1}]}})",
       "卡组区域 mainDeck 的卡牌条目包含未知字段：note"},
      {R"({"deck": {"mainDeck": [{"cardId": "  ", "quantity": 1}]}})",
       "卡组区域 mainDeck 的卡牌条目缺少有效的 cardId。"},
      {R"({"deck": {"mainDeck": [{"quantity": 1}]}})", "卡组区域 mainDeck 的卡牌条目缺少有效的 cardId。"},
      {R"({"deck": {"mainDeck": {"__proto__": 1}}})", "卡组区域 mainDeck 包含保留字段：__proto__"},
      {R"({"deck": {"mainDeck": {"p1": 0}}})", "卡组区域 mainDeck 中卡牌「p1」的数量无效（需为 1 到 60 的整数）。"},
      {R"({"deck": {"mainDeck": {"p1": 61}}})", "卡组区域 mainDeck 中卡牌「p1」的数量无效（需为 1 到 60 的整数）。"},
      {R"({"deck": {"mainDeck": {"p1": 2.5}}})", "卡组区域 mainDeck 中卡牌「p1」的数量无效（需为 1 到 60 的整数）。"},
      {R"({"deck": {"mainDeck": {"p1": "2"}}})", "卡组区域 mainDeck 中卡牌「p1」的数量无效（需为 1 到 60 的整数）。"},
      {R"({"deck": {"sideboard": [{"cardId": "p1"}]}})",
       "卡组区域 sideboard 中卡牌「p1」的数量无效（需为 1 到 60 的整数）。"},
      {R"({"deck": {"mainDeck": {"ghost": 1}}})", "卡组区域 mainDeck：目录中不存在该卡牌：ghost"},
      {R"({"deck": {"mainDeck": {"SHARED": 1}}})",
       "卡组区域 mainDeck：该规范 ID 对应多个印刷，请使用具体印刷 ID：SHARED"},
      {R"({"deck": {"mainDeck": {"solo": 1, "SOLO": 2}}})", "卡组区域 mainDeck 存在重复卡牌：solo"},
      {R"({"deck": {"runes": [{"cardId": "p1", "quantity": 1}, {"cardId": "p1", "quantity": 2}]}})",
       "卡组区域 runes 存在重复卡牌：p1"},
      {R"({"deck": {"mainDeck": {"ghost": 0}, "graveyard": 1}})",
       "卡组区域 mainDeck 中卡牌「ghost」的数量无效（需为 1 到 60 的整数）。"},
  };
  const std::vector<CatalogCard> catalog = importCatalog();
  for (const RefusalCase& c : cases) {
    const DeckFileReading reading = parseDeckFile(c.input, &catalog);
    EXPECT_FALSE(reading.file.has_value()) << c.input;
    EXPECT_EQ(reading.error, c.message) << c.input;
  }
  // With a catalogue, "{}" reads as an empty deck, so this error can come only from the null
  // pointer.
  EXPECT_EQ(parseDeckFile("{}", nullptr).error, "卡牌目录不可用。");
}

// A missing, null or blank name falls back to the default name, a null deck counts as empty, and
// an unknown top-level field such as "extra" is ignored, whereas an unknown zone or entry field is
// refused.
TEST(DeckImportAccepted, NamesAndCardReferences) {
  const std::vector<CatalogCard> catalog = importCatalog();
  const std::string longName(45, 'n');
  struct Case {
    std::string input;
    std::string name;
    Deck deck;
  };
  Deck referenced;
  // "SOLO" must come back as the printing id "solo". Its quantity 60e0 is the upper limit in
  // exponent form, and 1.0 in the sideboard also counts as a whole number.
  referenced.zone(DeckZone::MainDeck) = {{"p2", 3}, {"solo", 60}};
  referenced.zone(DeckZone::Sideboard) = {{"p1", 1}};
  const Case cases[] = {
      {R"({"name": "  只有名字  "})", "只有名字", {}},
      {R"({"deck": null, "extra": [1]})", "导入卡组", {}},
      {R"({"name": "   "})", "导入卡组", {}},
      {R"({"name": ")" + longName + R"("})", std::string(40, 'n'), {}},
      {R"({"name": null, "deck": {"mainDeck": {"p2": 3, "SOLO": 60e0}, "sideboard": [{"cardId": "p1", "quantity": 1.0}]}})",
       "导入卡组", referenced},
  };
  for (const Case& c : cases) {
    const DeckFileReading reading = parseDeckFile(c.input, &catalog);
    // Stops the test here on failure, because the next lines dereference the optional.
    ASSERT_TRUE(reading.file.has_value()) << c.input << " → " << reading.error;
    EXPECT_EQ(reading.file->name, c.name) << c.input;
    EXPECT_EQ(reading.file->deck, c.deck) << c.input;
  }
}

TEST(DeckImportText, AcceptOperationDecidesTheOutcome) {
  const std::vector<CatalogCard> catalog = importCatalog();
  Deck taken;
  // Keeps the deck that importDeckText hands over, so the test can check what the operation
  // received and not just the message.
  const auto accept = [&taken](const Deck& deck, const std::string&) {
    taken = deck;
    return true;
  };
  const ImportResult ok = importDeckText(R"({"name": "甲", "deck": {"mainDeck": {"p1": 2}}})", &catalog, accept);
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.message, "已导入卡组「甲」。导入后需提交服务端校验。");
  EXPECT_EQ(taken.zone(DeckZone::MainDeck), (ZoneMap{{"p1", 2}}));

  // "{}" parses, so this failure comes from the operation returning false. A parse error instead
  // appears behind the import-failed prefix, as the "[]" call below shows.
  const ImportResult refused = importDeckText("{}", &catalog, [](const Deck&, const std::string&) { return false; });
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.message, "导入失败：当前状态未接受该卡组，请稍后重试。");
  EXPECT_EQ(importDeckText("[]", &catalog, accept).message, "导入失败：卡组文件的顶层必须是一个 JSON 对象。");
}

// The exact text fixes the layout: trimmed name, zones in deck order with empty ones as {}, and
// cards in id order, so "p2" precedes "solo" although it was added later.
TEST(DeckImportExport, WritesEveryZoneAndRoundTrips) {
  Deck deck;
  deck.zone(DeckZone::MainDeck) = {{"solo", 3}, {"p2", 2}, {"gone", 0}};
  deck.zone(DeckZone::Runes) = {{"p1", 12}};
  const std::string text = exportDeckText("  我的卡组 ", deck);
  EXPECT_EQ(text,
            "{\n  \"name\": \"我的卡组\",\n  \"deck\": {\n    \"mainDeck\": {\n      \"p2\": 2,\n      \"solo\": 3\n"
            "    },\n    \"runes\": {\n      \"p1\": 12\n    },\n    \"legend\": {},\n    \"champion\": {},\n"
            "    \"battlefields\": {},\n    \"sideboard\": {}\n  }\n}");
  const std::vector<CatalogCard> catalog = importCatalog();
  const DeckFileReading back = parseDeckFile(text, &catalog);
  ASSERT_TRUE(back.file.has_value()) << back.error;
  Deck expected;
  // "gone" is missing because a quantity of 0 is not exported. Were it written, the parser would
  // refuse the whole file, since quantities start at 1.
  expected.zone(DeckZone::MainDeck) = {{"solo", 3}, {"p2", 2}};
  expected.zone(DeckZone::Runes) = {{"p1", 12}};
  EXPECT_EQ(back.file->deck, expected);
  // Offset 4 is the brace, the line break and two spaces of indent; a blank name is exported as
  // the default one.
  EXPECT_EQ(exportDeckText("", {}).find("\"name\": \"导入卡组\""), 4u);

  // Exporting gives no promise of re-import: 61 copies exceed the parser's limit of 60.
  deck.zone(DeckZone::Runes) = {{"p1", 61}};
  EXPECT_FALSE(parseDeckFile(exportDeckText("x", deck), &catalog).file.has_value());
}

}  // namespace
}  // namespace lumenfall::cards
