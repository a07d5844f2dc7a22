// The exact checks of the catalogue and deck validation answers.
#include <gtest/gtest.h>

#include "client/cards/card_catalog.h"
#include "client/cards/deck_validation_result.h"
#include "tests/native/cards/catalog_fixtures.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::cardJson;
using testing::catalogJson;
using testing::catalogText;
using testing::validationJson;

// Checks the readers that turn parsed JSON into cards, catalogues and validation results, and the
// text readers that add a player-facing error. Most tests start from a valid fixture record, spoil
// one field and expect a refusal, so a failure points at that field. Two levels of strictness
// appear: a bad deciding field rejects the card and with it the whole catalogue, while a bad
// ability localisation field is merely dropped. Records are also written back out to show what was
// kept.
TEST(CatalogCardTest, ReadsEveryFieldOfAValidCard) {
  Json record = cardJson("lf1-001");
  record["subtitle"] = "Scout";
  record["localizedName"] = "余烬斥候";
  record["localizedSubtitle"] = "斥候";
  record["allowedZones"] = Json::array({"mainDeck", "sideboard"});
  // A whole number written as a floating-point value is accepted and read as the integer 3; the
  // next test shows 1.5 being refused.
  record["maxCopies"] = 3.0;
  record["banned"] = false;
  record["available"] = true;
  record["availabilityReason"] = "previewNotReleased";
  record["localizedAbilityRulesText"] = "[抽一张牌]";
  record["localizedAbilityStatus"] = "official-structured";
  record["localizedAbilitySource"] = {
      {"url", "https://rules.example/zh"}, {"locale", "zh-CN"}, {"updatedAt", "a"}, {"syncedAt", "b"}};
  // The reader has no field for this key, so it must survive in otherFields instead of being lost.
  record["artist"] = "Someone";
  const auto card = readCatalogCard(record);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->id, "lf1-001");
  EXPECT_EQ(card->energy, 2);
  // Null is a legal value for power and reads as an empty optional.
  EXPECT_FALSE(card->power);
  EXPECT_EQ(card->might, 3);
  EXPECT_EQ(card->localizedName, "余烬斥候");
  EXPECT_EQ(card->allowedZones, (std::vector<DeckZone>{DeckZone::MainDeck, DeckZone::Sideboard}));
  EXPECT_EQ(card->maxCopies, 3);
  EXPECT_EQ(card->localizedAbilitySource->url, "https://rules.example/zh");
  EXPECT_EQ(card->otherFields, (Json{{"artist", "Someone"}}));
  // Written out again, the record reads back to the same card.
  EXPECT_EQ(readCatalogCard(catalogCardToJson(*card)), card);
}

TEST(CatalogCardTest, AnyInvalidDecidingFieldRejectsTheCard) {
  // Optional fields such as subtitle may be absent, but once present they must be valid, so null
  // and an empty string both reject the card. Variant is matched by exact case. A zone list may
  // not repeat a zone or name an unknown one. The largest maxCopies here is 2 to the power 53, the
  // point from which a double can no longer tell neighbouring whole numbers apart.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"id", ""},
      {"id", 7},
      {"canonicalCardId", nullptr},
      {"name", ""},
      {"fullName", Json::array()},
      {"cardType", ""},
      {"domains", "fury"},
      {"domains", Json::array({"fury", ""})},
      {"tags", Json::array({1})},
      {"setCode", ""},
      {"cardNumber", 1},
      {"variant", "foil"},
      {"variant", "Standard"},
      {"imageUrl", ""},
      {"energy", "2"},
      {"power", true},
      {"ability", nullptr},
      {"subtitle", ""},
      {"subtitle", nullptr},
      {"localizedName", ""},
      {"localizedSubtitle", 5},
      {"allowedZones", Json::array({"mainDeck", "mainDeck"})},
      {"allowedZones", Json::array({"graveyard"})},
      {"allowedZones", "mainDeck"},
      {"maxCopies", -1},
      {"maxCopies", 1.5},
      {"maxCopies", 9007199254740992.0},
      {"banned", "no"},
      {"available", 1},
      {"availabilityReason", ""},
  };
  for (const auto& [key, value] : cases) {
    // A fresh record per row keeps one row's damage out of the next.
    Json record = cardJson("x");
    record[key] = value;
    EXPECT_FALSE(readCatalogCard(record)) << key << " = " << value.dump();
  }
  // Missing differs from null: imageUrl and power are null in the fixture and pass, yet removing
  // the key rejects the card.
  for (const char* required : {"id", "name", "domains", "variant", "imageUrl", "energy", "power", "might", "ability"}) {
    Json record = cardJson("x");
    record.erase(required);
    EXPECT_FALSE(readCatalogCard(record)) << "without " << required;
  }
  EXPECT_FALSE(readCatalogCard(Json::array()));
  // The untouched fixture card must pass, otherwise the refusals above would prove nothing about
  // the fields they change.
  EXPECT_TRUE(readCatalogCard(cardJson("x")));
}

TEST(CatalogCardTest, InvalidLocalisationFieldsAreDroppedOneByOne) {
  const Json goodSource = {
      {"url", "http://rules.example/zh"}, {"locale", "zh-CN"}, {"updatedAt", "a"}, {"syncedAt", "b"}};
  // Copies the good source and replaces or adds one member, so a key that is not among the four,
  // such as "extra", tests the exact member set.
  const auto withSource = [&](const char* key, Json value) {
    Json source = goodSource;
    source[key] = std::move(value);
    return source;
  };
  Json withoutUpdatedAt = goodSource;
  withoutUpdatedAt.erase("updatedAt");
  const std::vector<std::pair<std::string, Json>> cases = {
      {"localizedAbilityRulesText", ""},
      {"localizedAbilityEffectText", 3},
      {"localizedAbilityLanguage", "zh-TW"},
      {"localizedAbilityStatus", "machine-translated"},
      {"localizedAbilitySource", "http://rules.example"},
      {"localizedAbilitySource", withSource("url", "ftp://rules.example/zh")},
      {"localizedAbilitySource", withSource("url", "not a url")},
      {"localizedAbilitySource", withSource("locale", "en-US")},
      {"localizedAbilitySource", withSource("syncedAt", "")},
      {"localizedAbilitySource", withoutUpdatedAt},
      {"localizedAbilitySource", withSource("extra", 1)},
  };
  // Each record gets four valid localisation fields before one is overwritten. The rules text is
  // not among them, so its row adds a field, and all four must then survive.
  for (const auto& [key, value] : cases) {
    Json record = cardJson("x");
    record["localizedAbilityEffectText"] = "造成 2 点伤害。";
    record["localizedAbilityLanguage"] = "zh-CN";
    record["localizedAbilityStatus"] = "official-structured";
    record["localizedAbilitySource"] = goodSource;
    record[key] = value;
    const auto card = readCatalogCard(record);
    ASSERT_TRUE(card) << key;
    // Writing the card out again shows in one place which fields the reader kept, by their JSON
    // names.
    const Json kept = catalogCardToJson(*card);
    EXPECT_FALSE(kept.contains(key)) << key << " = " << value.dump();
    for (const char* other : {"localizedAbilityEffectText", "localizedAbilityLanguage", "localizedAbilityStatus",
                              "localizedAbilitySource"}) {
      // Since key is a std::string, this compares characters, not pointers. It skips only the
      // field the row spoiled; the others must be untouched by their neighbour's fault.
      if (other != key) EXPECT_TRUE(kept.contains(other)) << other << " lost with " << key;
    }
    // A dropped field must not slip back in as an unknown one, or it would be written out again
    // with its bad value.
    EXPECT_FALSE(card->otherFields.contains(key));
  }
}

TEST(CatalogTest, ChecksTheWholeCatalogue) {
  // Printing ids must be unique, but canonical ids may repeat: "a" gets "canon-a" by default and
  // "b" is given the same one.
  const auto valid = readCardCatalog(catalogJson({cardJson("a"), cardJson("b", "canon-a")}));
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->cards.size(), 2u);
  EXPECT_EQ(valid->cards[1].id, "b");
  // The length is 6 + 1 + 9 = 16, counting the NUL between data version and digest.
  EXPECT_EQ(catalogKey(*valid), std::string("2024.1\0sha256:aa", 16));

  // The last two rows spoil the list through a single entry: a repeated printing id or one
  // incomplete card refuses the whole catalogue, not just that card.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"schemaVersion", 2},
      {"schemaVersion", "1"},
      {"dataVersion", ""},
      {"digest", nullptr},
      {"cards", Json::object()},
      {"cards", Json::array({cardJson("a"), cardJson("a")})},
      {"cards", Json::array({cardJson("a"), Json{{"id", "b"}}})},
  };
  for (const auto& [key, value] : cases) {
    Json record = catalogJson({cardJson("a")});
    record[key] = value;
    EXPECT_FALSE(readCardCatalog(record)) << key << " = " << value.dump();
  }
  Json noDigest = catalogJson({});
  noDigest.erase("digest");
  EXPECT_FALSE(readCardCatalog(noDigest));
  // The lower limits that still pass: a version written as 1.0, a data version of one space, which
  // is not empty, and no cards at all.
  EXPECT_TRUE(readCardCatalog(Json::parse(R"({"schemaVersion":1.0,"dataVersion":" ","digest":"d","cards":[]})")));
}

TEST(CatalogTest, AnswerTextFailuresCarryThePlayersMessage) {
  // Text that does not parse, including an empty body, gets one message; JSON that parses but is
  // not a valid catalogue gets the other. Both share the same error kind.
  const std::pair<std::string, std::string_view> cases[] = {
      {"{", kCatalogNotJsonMessage},
      {"", kCatalogNotJsonMessage},
      {"[]", kCatalogInvalidMessage},
      {catalogText({cardJson("a"), cardJson("a")}), kCatalogInvalidMessage},
  };
  for (const auto& [body, message] : cases) {
    const auto outcome = readCardCatalogText(body);
    ASSERT_FALSE(outcome.ok()) << body;
    EXPECT_EQ(outcome.error(), (CardCatalogClientError{CatalogErrorKind::InvalidCatalog, std::string(message)}));
  }
  EXPECT_TRUE(readCardCatalogText(catalogText({cardJson("a")})).ok());
}

TEST(CatalogValidationResultTest, KeepsExactlyTheSevenFields) {
  Json record = validationJson();
  // The unknown member "hint" sits inside an issue and must be kept, since issues are held as
  // JSON. The unknown top-level "extra" must merely not cause a refusal.
  record["issues"] =
      Json::array({{{"code", "too-many"}, {"message", "超出上限"}, {"zones", Json::array({"mainDeck"})}, {"hint", 1}}});
  record["printingIssues"] =
      Json::array({{{"cardId", "a"}, {"status", "banned"}, {"message", "禁用"}, {"zone", "mainDeck"}}});
  record["extra"] = true;
  const auto result = readDeckValidationResult(record);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->valid);
  EXPECT_EQ(result->totalCards, 40);
  EXPECT_EQ(result->zoneCounts, (CountList{{"mainDeck", 40}}));
  EXPECT_EQ(result->canonicalCardCounts, (CountList{{"canon-a", 3}}));
  ASSERT_EQ(result->issues.size(), 1u);
  EXPECT_EQ(result->issues[0]["hint"], 1);
  EXPECT_EQ(result->printingIssues[0]["status"], "banned");
}

TEST(CatalogValidationResultTest, RejectsEachBrokenField) {
  const Json badIssue = {{"code", "x"}, {"message", ""}};
  // Members an issue may leave out, such as zones and cardId, are still checked when present: an
  // empty string in either refuses the answer. A printing issue also needs a status. Counts must
  // be whole and not negative.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"valid", "true"},
      {"overflow", nullptr},
      {"totalCards", -1},
      {"totalCards", 1.5},
      {"zoneCounts", Json::array()},
      {"zoneCounts", {{"mainDeck", -1}}},
      {"canonicalCardCounts", {{"a", "3"}}},
      {"issues", Json::array({badIssue})},
      {"issues", Json::array({{{"code", "x"}, {"message", "m"}, {"zones", Json::array({""})}}})},
      {"issues", Json::array({{{"code", "x"}, {"message", "m"}, {"cardId", ""}}})},
      {"printingIssues", Json::array({{{"cardId", "a"}, {"message", "m"}}})},
      {"printingIssues", Json::array({{{"cardId", "a"}, {"status", "s"}, {"message", "m"}, {"canonicalCardId", 1}}})},
      {"printingIssues", Json::object()},
  };
  for (const auto& [key, value] : cases) {
    Json record = validationJson();
    record[key] = value;
    EXPECT_FALSE(readDeckValidationResult(record)) << key << " = " << value.dump();
  }
  // The untouched fixture passes in the test above, so each refusal here comes from the one
  // missing field.
  for (const char* required :
       {"valid", "overflow", "totalCards", "zoneCounts", "canonicalCardCounts", "issues", "printingIssues"}) {
    Json record = validationJson();
    record.erase(required);
    EXPECT_FALSE(readDeckValidationResult(record)) << "without " << required;
  }
  const auto notJson = readDeckValidationText("nope");
  ASSERT_FALSE(notJson.ok());
  // An unreadable validation answer counts as a Network error, unlike an unreadable catalogue,
  // which is InvalidCatalog.
  EXPECT_EQ(notJson.error(),
            (CardCatalogClientError{CatalogErrorKind::Network, std::string(kValidationNotJsonMessage)}));
  // An empty object parses, so it reaches the field checks and gets the second message.
  const auto invalid = readDeckValidationText("{}");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(),
            (CardCatalogClientError{CatalogErrorKind::Network, std::string(kValidationInvalidMessage)}));
}

}  // namespace
}  // namespace lumenfall::cards
