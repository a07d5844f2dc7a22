/*
 * Checks that location ids for bases and battlefields are compact JSON arrays of a kind and an id,
 * first against literal strings and then against a JSON writer for each ASCII character.
 */
#include "client/duel/location_id.h"

#include <gtest/gtest.h>

#include "client/core/value_checks.h"

namespace lumenfall::duel {
namespace {

TEST(DuelLocationIdTest, IsTheCompactJsonOfTheKindAndId) {
  EXPECT_EQ(baseLocationId("p1"), R"(["duel-base","p1"])");
  EXPECT_EQ(battlefieldLocationId("bf-1"), R"(["duel-battlefield","bf-1"])");
  EXPECT_EQ(baseLocationId(""), R"(["duel-base",""])");
}

TEST(DuelLocationIdTest, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(baseLocationId("a\"b\\c"), R"(["duel-base","a\"b\\c"])");
  EXPECT_EQ(baseLocationId("\b\f\n\r\t"), R"(["duel-base","\b\f\n\r\t"])");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once.
  EXPECT_EQ(baseLocationId(std::string("\x00\x01\x1f", 3)), R"(["duel-base","\u0000\u0001\u001f"])");
  EXPECT_EQ(baseLocationId("\x1b[0m"), R"(["duel-base","\u001b[0m"])");
  EXPECT_EQ(baseLocationId("/\x7f"), "[\"duel-base\",\"/\x7f\"]");
  EXPECT_EQ(battlefieldLocationId("战场 é 😀"), R"(["duel-battlefield","战场 é 😀"])");
}

TEST(DuelLocationIdTest, AgreesWithAJsonWriterForEveryAsciiCharacter) {
  // Stops below 0x80, since a single byte from there up is not valid UTF-8.
  for (int c = 0; c < 0x80; ++c) {
    const std::string id = "x" + std::string(1, static_cast<char>(c)) + "y";
    EXPECT_EQ(baseLocationId(id), core::Json::array({"duel-base", id}).dump()) << c;
    EXPECT_EQ(battlefieldLocationId(id), core::Json::array({"duel-battlefield", id}).dump()) << c;
  }
}

}  // namespace
}  // namespace lumenfall::duel
