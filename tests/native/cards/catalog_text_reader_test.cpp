// The catalogue answer read straight from its text must give exactly what parsing it and checking the
// parsed record gives, and leave every other text to that general reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/cards/catalog_text_reader.h"
#include "tests/native/cards/catalog_fixtures.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::cardJson;

// Compares two ways of reading a catalogue answer: a direct reader that works on the text itself,
// and the general route of parsing to JSON and then checking the record. Where the direct reader
// gives a catalogue it must equal the general one; where it gives nothing, the general reader
// decides. One test covers texts the direct reader must handle, the other those it must leave
// alone. The small text builders write cards by hand, because dumping JSON could not produce
// repeated keys, malformed bytes or particular number spellings.
std::optional<CardCatalog> readTheGeneralWay(const std::string& text) {
  const Json value = Json::parse(text, nullptr, false);
  // Parsing runs with exceptions off, so broken text comes back as a discarded value and must be
  // caught before the record is checked.
  if (value.is_discarded()) return std::nullopt;
  return readCardCatalog(value);
}

// A catalogue text around one card record written by hand, so that the test controls every byte.
std::string withCard(const std::string& card) {
  return R"({"schemaVersion":1,"dataVersion":"2024.1","digest":"sha256:aa","cards":[)" + card + "]}";
}

// The fixture card's fields before `extra`, as text.
std::string card(const std::string& extra = "", const std::string& name = R"("Ember Scout")") {
  // Both arguments are pasted in as raw JSON. The name must bring its own quotes, which lets a
  // test place any bytes between them, and extra must start with a comma because it follows the
  // last field.
  return R"({"id":"lf1-001","canonicalCardId":"canon-1","name":)" + name +
         R"(,"fullName":"Ember Scout","cardType":"unit","domains":["fury"],"tags":[],"setCode":"LF1",)"
         R"("cardNumber":"001","variant":"standard","imageUrl":null,"energy":2,"power":null,"might":3,"ability":"")" +
         extra + "}";
}

TEST(CatalogTextReaderTest, ReadsTheUsualAnswersExactlyAsTheGeneralReader) {
  Json everyField = cardJson("lf1-002");
  everyField["subtitle"] = "Scout";
  everyField["localizedName"] = "余烬斥候";
  everyField["localizedSubtitle"] = "斥候";
  everyField["allowedZones"] = Json::array({"mainDeck", "sideboard"});
  everyField["maxCopies"] = 3;
  everyField["banned"] = false;
  everyField["available"] = true;
  everyField["availabilityReason"] = "previewNotReleased";
  everyField["localizedAbilityRulesText"] = "[进场]：抽一张牌。";
  everyField["localizedAbilityEffectText"] = "抽一张牌。";
  everyField["localizedAbilityLanguage"] = "zh-CN";
  everyField["localizedAbilityStatus"] = "official-structured";
  everyField["localizedAbilitySource"] = {
      {"url", "https://rules.example/zh"}, {"locale", "zh-CN"}, {"updatedAt", "a"}, {"syncedAt", "b"}};
  // An unknown field with nested objects, arrays, a fraction, a negative number, null and a
  // boolean: the direct reader has to carry the whole value over, not just skip it.
  everyField["artist"] = {{"name", "Someone"}, {"years", Json::array({1.5, -2, nullptr, true})}};
  everyField["energy"] = -4;
  everyField["imageUrl"] = "https://images.example/lf1-002.png";

  // These texts vary spacing, escapes, member order and unknown members, and the direct reader
  // must cope with each one itself. The rows with bad localisation fields expect those fields to
  // be dropped while the card stays. In the repeated-key row the later "url" replaces the first,
  // which is not even a string, so a reader that stopped at the first would disagree.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"every field, an unknown one holding nested values", testing::catalogText({cardJson("lf1-001"), everyField})},
      {"the same written with indentation", testing::catalogJson({cardJson("lf1-001"), everyField}).dump(2)},
      {"no cards", testing::catalogText({})},
      {"every escape, a surrogate pair and raw UTF-8 of each length",
       withCard(card("", R"("\"E\\m\/b\b\f\n\r\t\u00e9\u4E2D\ud83d\ude00\u0000 é中😀")"))},
      {"unknown top-level members", R"({"note":{"a":[1,2.5e3,"x"]},"schemaVersion":1,"dataVersion":"v",)"
                                    R"("digest":"d","cards":[],"more":null})"},
      {"an unknown card field with repeated keys inside", withCard(card(R"(,"extra":{"k":1,"k":2})"))},
      {"localisation fields of the wrong type or value are dropped",
       withCard(
           card(R"(,"localizedAbilityRulesText":5,"localizedAbilityEffectText":"","localizedAbilityLanguage":"fr",)"
                R"("localizedAbilityStatus":["missing"],"localizedAbilitySource":{"url":"ftp://x","locale":"zh-CN",)"
                R"("updatedAt":"a","syncedAt":"b"})"))},
      {"a provenance record of another shape, dropped",
       withCard(card(R"(,"localizedAbilitySource":{"url":"https://x","locale":"zh-CN","updatedAt":"a"})"))},
      // Members are first looked for where the card before had them: a card in another order, and one
      // whose every member sits one place later behind an unknown one.
      {"cards whose members come in another order each time",
       withCard(card() + "," +
                R"({"ability":"","might":3,"power":null,"energy":2,"imageUrl":null,"variant":"standard",)"
                R"("cardNumber":"002","setCode":"LF1","tags":[],"domains":["fury"],"cardType":"unit",)"
                R"("fullName":"Ember Scout","name":"Ember Scout","canonicalCardId":"canon-2","id":"lf1-002"},)"
                R"({"flavor":"x","id":"lf1-003","canonicalCardId":"canon-3","name":"Ember Scout",)"
                R"("fullName":"Ember Scout","cardType":"unit","domains":["fury"],"tags":[],"setCode":"LF1",)"
                R"("cardNumber":"003","variant":"standard","imageUrl":null,"energy":2,"power":null,"might":3,)"
                R"("ability":""})")},
      {"a provenance record with a repeated key, which parsing merges",
       withCard(card(R"(,"localizedAbilitySource":{"url":1,"locale":"zh-CN","updatedAt":"a","syncedAt":"b",)"
                     R"("url":"https://x"})"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto general = readTheGeneralWay(c.text);
    // Checked first so that two empty results can never count as agreement.
    ASSERT_TRUE(general);
    const auto direct = readCardCatalogDirect(c.text);
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, *general);
  }
  // Agreement alone would miss a mistake both readers share, so this looks at actual values: the
  // nested unknown field must come out complete and the provenance record must be present.
  const auto direct = readCardCatalogDirect(testing::catalogText({cardJson("lf1-001"), everyField}));
  ASSERT_TRUE(direct && direct->cards.size() == 2);
  EXPECT_EQ(direct->cards[1].otherFields.dump(), R"({"artist":{"name":"Someone","years":[1.5,-2,null,true]}})");
  EXPECT_TRUE(direct->cards[1].localizedAbilitySource);
}

TEST(CatalogTextReaderTest, LeavesEveryOtherTextToTheGeneralReader) {
  // The flag separates two reasons for declining. False means the text is broken or the catalogue
  // invalid, so both readers refuse. True means the text is acceptable but written in a way the
  // direct reader hands over, such as 3.0 for a whole number or a repeated key. In the later-card
  // row, replace(7, 3, "lf2") changes the id's prefix, so that the repeated name is the only
  // oddity and not a duplicate id. The split literal before "1" stops the hex escape from taking
  // that digit as part of itself.
  const struct {
    const char* what;
    std::string text;
    bool generalAccepts;
  } cases[] = {
      {"trailing text", withCard(card()) + " x", false},
      {"cut short", withCard(card()).substr(0, 120), false},
      {"an overlong UTF-8 form", withCard(card("", "\"\xC0\x80\"")), false},
      {"an encoded surrogate", withCard(card("", "\"\xED\xA0\x80\"")), false},
      {"a raw control character", withCard(card("", "\"a\tb\"")), false},
      {"a lone low surrogate escape", withCard(card("", R"("\udc00")")), false},
      {"a high surrogate escape without its pair", withCard(card("", R"("\ud800\u0041")")), false},
      {"a leading zero", withCard(card(R"(,"maxCopies":03)")), false},
      {"a byte order mark inside",
       withCard(card(",\"extra\":\xEF\xBB\xBF"
                     "1")),
       false},
      {"a byte order mark before the answer", "\xEF\xBB\xBF" + withCard(card()), true},
      {"a repeated known field", withCard(card(R"(,"name":"Other")")), true},
      {"a repeated known field in a later card, in the first card's order",
       withCard(card() + "," + card(R"(,"name":"Other")").replace(7, 3, "lf2")), true},
      {"a repeated unknown field", withCard(card(R"(,"extra":1,"extra":2)")), true},
      {"a number with a fraction", withCard(card(R"(,"maxCopies":3.0)")), true},
      {"a number with an exponent", withCard(card(R"(,"energy":1e1)")), true},
      {"minus zero", withCard(card(R"(,"energy":-0)")), true},
      {"sixteen digits", withCard(card(R"(,"maxCopies":1000000000000000)")), true},
      {"a missing field", R"({"schemaVersion":1,"dataVersion":"v","digest":"d","cards":[{"id":"a"}]})", false},
      {"a repeated printing id", withCard(card() + "," + card()), false},
      {"another schema version", R"({"schemaVersion":2,"dataVersion":"v","digest":"d","cards":[]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty result here means "not handled", not "invalid": the rows flagged true are still
    // accepted below.
    EXPECT_FALSE(readCardCatalogDirect(c.text));
    EXPECT_EQ(readTheGeneralWay(c.text).has_value(), c.generalAccepts);
    // The public entry point must end with the general reader's verdict, which shows that declined
    // texts really reach it: sixteen-digit maxCopies succeeds, while a repeated printing id fails.
    EXPECT_EQ(readCardCatalogText(c.text).ok(), c.generalAccepts);
  }
}

}  // namespace
}  // namespace lumenfall::cards
