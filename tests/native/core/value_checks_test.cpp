/*
 * Tables of values with their expected answers drive the checks for text, numbers, dates, lists,
 * records and whole JSON trees. Small helpers build the inputs: code points encoded by hand,
 * repeated text, one value of each dynamic kind and deeply nested trees. Most checks take a Json
 * value and must answer false for a kind they don't accept, so the last test runs them over every
 * kind and expects no exception. Lengths are counted in UTF-16 units, and numbers are judged by
 * value, not by how they are stored.
 */
#include "client/core/value_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lumenfall::core {
namespace {

// Encodes by hand so that the expected bytes don't depend on the code under test. It doesn't check
// its argument, so callers must pass real code points and no surrogates.
std::string utf8(char32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    // Two bytes hold 5 and 6 bits: U+00A0 gives C2 A0.
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // Three bytes hold 4, 6 and 6 bits: U+3000 gives E3 80 80. The shift binds tighter than & and
    // |, so each group is moved down before it is masked.
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    // Four bytes hold 3, 6, 6 and 6 bits: U+1F600 gives F0 9F 98 80.
    out += static_cast<char>(0xF0 | codePoint >> 18);
    out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// Takes text and not a single char, so characters of several bytes can be repeated whole.
std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kEmoji = "😀";  // outside the Basic Multilingual Plane: two units
// JSON text has no spelling for NaN or infinity, so these values have to be built in code.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Every kind the dynamic value type can hold, including the two that are not JSON data.
std::vector<Json> everyKind() {
  // Signed, unsigned and floating numbers are separate kinds in the Json type, so each has its own
  // entry. The array has exactly two elements, and the pair check in the record tests relies on
  // that.
  return {Json(nullptr),
          Json(true),
          Json(std::int64_t{-3}),
          Json(std::uint64_t{3}),
          Json(2.5),
          Json(kNaN),
          Json("text"),
          Json::array({1, "a"}),
          Json::object({{"a", 1}}),
          Json::binary({1, 2, 3}),
          Json(Json::value_t::discarded)};
}

TEST(WhiteSpaceTest, SetIsExactlyTheListedCodePoints) {
  const std::vector<char32_t> listed = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,   0x1680, 0x2000,
                                        0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                                        0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  for (const char32_t cp : listed) EXPECT_TRUE(isWhiteSpace(cp)) << std::hex << static_cast<unsigned>(cp);
  // Each listed code point is a member and the total is the same, so together the two checks prove
  // that the set holds nothing else.
  std::size_t members = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) members += isWhiteSpace(cp) ? 1 : 0;
  EXPECT_EQ(members, listed.size());
  // Next line, the Mongolian vowel separator and the zero-width space are easily taken for white
  // space, so they are named here although the count already rules them out.
  EXPECT_FALSE(isWhiteSpace(0x85));
  EXPECT_FALSE(isWhiteSpace(0x180E));
  EXPECT_FALSE(isWhiteSpace(0x200B));
}

TEST(WhiteSpaceTest, ControlSetIsC0AndDelete) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // The range from 0x80 to 0x9F is left out, which is why next line passes as part of a clean
    // token further down.
    const bool expected = cp <= 0x1F || cp == 0x7F;
    // A failure is added only on a mismatch, which avoids more than a million assertions.
    if (isControlCharacter(cp) != expected) ADD_FAILURE() << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(WhiteSpaceTest, EachWhiteSpaceAloneIsBlankAndAtAnEndIsUntrimmed) {
  for (const char32_t cp :
       {0x09, 0x0A, 0x20, 0xA0, 0x1680, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    const std::string space = utf8(cp);
    // A string of white space alone is blank yet not empty, and the next two checks keep those
    // ideas apart.
    EXPECT_FALSE(isNonBlank(Json(space)));
    EXPECT_TRUE(isNonEmptyString(Json(space)));
    EXPECT_FALSE(isTrimmedText(Json(space + "a")));
    EXPECT_FALSE(isTrimmedText(Json("a" + space)));
    // Two characters at the end show that trimming repeats until it meets something else.
    EXPECT_EQ(trimWhiteSpace(space + "a" + space + space), "a");
  }
  // These look like white space or lie next to it in the code table, but they count as ordinary
  // text even at the ends.
  for (const char32_t cp : {0x85, 0x180E, 0x200B, 0x2060, 0x3001, 0x1F600}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    const std::string other = utf8(cp);
    EXPECT_TRUE(isNonBlank(Json(other)));
    EXPECT_TRUE(isTrimmedText(Json(other + "a" + other)));
    EXPECT_TRUE(isCleanToken(Json(other)));
  }
}

TEST(TextHelpersTest, Utf16LengthCountsSupplementaryCharactersTwice) {
  struct Case {
    std::string text;
    std::size_t utf16;
    std::size_t codePoints;
  };
  // Only characters beyond U+FFFF make the two counts differ: "a", the emoji and "中" are 1 + 2 + 1
  // = 4 units but 3 code points. An ill-formed byte counts as one in both.
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"中文牌组", 4, 4},
      {"é", 1, 1},
      {kEmoji, 2, 1},
      {"a" + kEmoji + "中", 4, 3},
      {"\xF0\x9F", 2, 2},      // truncated sequence: two stray bytes
      {"\x80", 1, 1},          // lone continuation byte
      {"\xC0\xA0", 2, 2},      // overlong space is not a space
      {"\xED\xA0\x80", 3, 3},  // encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf16Length(c.text), c.utf16);
    EXPECT_EQ(codePointCount(c.text), c.codePoints);
  }
}

TEST(TextHelpersTest, TrimReturnsAViewIntoTheSameCharacters) {
  const std::string text = utf8(0x3000) + " 牌 组" + utf8(0xA0) + "\t";
  const std::string_view trimmed = trimWhiteSpace(text);
  EXPECT_EQ(trimmed, "牌 组");
  // U+3000 takes three bytes and the space one, so the view begins at offset 4. Equal pointers
  // show that nothing was copied, which also means the view must not outlive the text.
  EXPECT_EQ(trimmed.data(), text.data() + 4);
  EXPECT_TRUE(isTrimmed(trimmed));
  // Empty text counts as trimmed here, while isTrimmedText in the table below refuses the empty
  // string.
  EXPECT_TRUE(isTrimmed(""));
  EXPECT_EQ(trimWhiteSpace("   "), "");
  // The first two bytes of U+3000 without its last byte are not white space.
  EXPECT_EQ(trimWhiteSpace("abc\xE3\x80"), "abc\xE3\x80");
  // The explicit length keeps the leading null character in the view; it is not white space.
  EXPECT_TRUE(isTrimmed(std::string_view("\0a", 2)));
}

TEST(StringPredicatesTest, AnswerEachInputAsTheRulesSay) {
  struct Case {
    std::string label;
    Json value;
    // One answer for each check, in the order of the assertions below. The bounded, trimmed, token
    // and chat checks run with their default limits.
    bool nonBlank, nonEmpty, bounded, trimmed, cleanToken, chatText;
  };
  // Each row changes one thing so that the checks part ways. A clean token is trimmed text without
  // control characters; chat text allows tab, line feed and carriage return inside but no other
  // control character. Values that aren't strings fail everywhere, even an array holding a good
  // string.
  const Case cases[] = {
      {"plain", Json("abc"), true, true, true, true, true, true},
      {"trailing blank", Json("abc "), true, true, true, false, false, false},
      {"leading blank", Json(" abc"), true, true, true, false, false, false},
      {"only spaces", Json("   "), false, true, false, false, false, false},
      {"empty", Json(""), false, false, false, false, false, false},
      {"ideographic space inside", Json("中" + utf8(0x3000) + "文"), true, true, true, true, true, true},
      {"ideographic space at end", Json("中文" + utf8(0x3000)), true, true, true, false, false, false},
      {"byte order mark at start", Json(utf8(0xFEFF) + "a"), true, true, true, false, false, false},
      {"next line is not white space", Json(utf8(0x85) + "a"), true, true, true, true, true, true},
      {"two lines", Json("第一行\n第二行"), true, true, true, true, false, true},
      {"tab and return inside", Json("a\tb\r\nc"), true, true, true, true, false, true},
      {"leading line feed", Json("\nabc"), true, true, true, false, false, false},
      {"bell inside", Json("a\ab"), true, true, true, true, false, false},
      {"escape inside", Json("a\x1b[0m"), true, true, true, true, false, false},
      {"delete inside",
       Json("a\x7f"
            "b"),
       true, true, true, true, false, false},
      {"null character inside", Json(std::string("a\0b", 3)), true, true, true, true, false, false},
      {"number", Json(1), false, false, false, false, false, false},
      {"null", Json(nullptr), false, false, false, false, false, false},
      {"array of a string", Json::array({"abc"}), false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(isNonBlank(c.value), c.nonBlank);
    EXPECT_EQ(isNonEmptyString(c.value), c.nonEmpty);
    EXPECT_EQ(isBoundedText(c.value), c.bounded);
    EXPECT_EQ(isTrimmedText(c.value), c.trimmed);
    EXPECT_EQ(isCleanToken(c.value), c.cleanToken);
    EXPECT_EQ(isChatText(c.value), c.chatText);
  }
}

TEST(StringPredicatesTest, BoundsAreInclusiveAndCountedInUtf16Units) {
  using Check = bool (*)(const Json&, std::size_t);
  struct Case {
    std::string label;
    // A function pointer carries no default arguments, so each row gives its limit explicitly.
    Check check;
    std::string text;
    std::size_t max;
    bool accepted;
  };
  // The emoji adds two units: 62 letters and one emoji make exactly 64, and 63 letters make 65.
  // Bytes don't matter, since 64 Chinese characters take 192 bytes and pass. Blanks at the ends
  // are counted too: 1 + 63 + 1 = 65 is refused.
  const Case cases[] = {
      {"bounded 64 at bound", isBoundedText, repeat("a", 64), 64, true},
      {"bounded 64 over bound", isBoundedText, repeat("a", 65), 64, false},
      {"bounded 64, emoji makes 65", isBoundedText, repeat("a", 63) + kEmoji, 64, false},
      {"bounded 64, emoji makes 64", isBoundedText, repeat("a", 62) + kEmoji, 64, true},
      {"bounded 64 Chinese characters", isBoundedText, repeat("牌", 64), 64, true},
      {"bounded counts surrounding blanks", isBoundedText, " " + repeat("a", 63) + " ", 64, false},
      {"bounded default 128", isBoundedText, repeat("a", 128), 128, true},
      {"trimmed at bound", isTrimmedText, repeat("组", 512), 512, true},
      {"trimmed over bound", isTrimmedText, repeat("a", 511) + kEmoji, 512, false},
      {"trimmed 64", isTrimmedText, repeat("a", 65), 64, false},
      {"token at bound", isCleanToken, repeat("a", 30) + kEmoji, 32, true},
      {"token over bound", isCleanToken, repeat("a", 31) + kEmoji, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.check(Json(c.text), c.max), c.accepted);
  }
}

TEST(StringPredicatesTest, DefaultBounds) {
  // Calls without a limit pin the defaults on both sides: 128 for bounded text and tokens, 512 for
  // trimmed text and 500 for chat.
  EXPECT_TRUE(isBoundedText(Json(repeat("a", 128))));
  EXPECT_FALSE(isBoundedText(Json(repeat("a", 129))));
  EXPECT_TRUE(isTrimmedText(Json(repeat("a", 512))));
  EXPECT_FALSE(isTrimmedText(Json(repeat("a", 513))));
  EXPECT_TRUE(isCleanToken(Json(repeat("a", 128))));
  EXPECT_FALSE(isCleanToken(Json(repeat("a", 129))));
  EXPECT_TRUE(isChatText(Json(repeat("话", 500))));
  EXPECT_FALSE(isChatText(Json(repeat("话", 501))));
  // 499 letters and an emoji are 500 characters but 501 units, which is one too many.
  EXPECT_FALSE(isChatText(Json(repeat("a", 499) + kEmoji)));
  // The blank check has no length limit and has to look past any number of leading spaces.
  EXPECT_TRUE(isNonBlank(Json(repeat(" ", 10000) + "a")));
}

TEST(StringPredicatesTest, MembershipIsExact) {
  struct Case {
    Json value;
    bool oneOf, nonBlankOneOf, nullOrOneOf;
  };
  // The list holds a blank and an empty entry on purpose. The plain check accepts them because
  // they are listed; the other two refuse them all the same.
  const std::vector<std::string_view> list = {"attack", "pass", " ", ""};
  const Case cases[] = {
      {Json("attack"), true, true, true},     {Json("Attack"), false, false, false},
      {Json("attack "), false, false, false}, {Json(" "), true, false, false},
      {Json(""), true, false, false},         {Json(nullptr), false, false, true},
      {Json(1), false, false, false},         {Json::array({"pass"}), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(isOneOf(c.value, list), c.oneOf);
    EXPECT_EQ(isNonBlankOneOf(c.value, list), c.nonBlankOneOf);
    EXPECT_EQ(isNullOrOneOf(c.value, list), c.nullOrOneOf);
  }
  // The braced lists exercise calls with the choices written in place, beside the vector used
  // above.
  EXPECT_TRUE(isOneOf(Json("pass"), {"attack", "pass"}));
  EXPECT_FALSE(isNonBlankOneOf(Json("end"), {"attack", "pass"}));
  // Null is accepted before the list matters, so even an empty list allows it.
  EXPECT_TRUE(isNullOrOneOf(Json(nullptr), {}));
}

TEST(CalendarDateTest, AcceptsRealDaysOnly) {
  struct Case {
    Json value;
    bool accepted;
  };
  // 2000 is a leap year because 400 divides it; 1900 is not, since only 100 does. Year 0000 is
  // refused. The leading blank and the plus sign come in texts of the full ten characters, so a
  // length check alone wouldn't catch them, and digits must be ASCII.
  const Case cases[] = {
      {Json("2024-02-29"), true},      {Json("2000-02-29"), true},        {Json("0001-01-01"), true},
      {Json("9999-12-31"), true},      {Json("2023-01-31"), true},        {Json("2024-12-31"), true},
      {Json("2023-02-29"), false},     {Json("1900-02-29"), false},       {Json("2024-04-31"), false},
      {Json("2024-06-31"), false},     {Json("2024-01-32"), false},       {Json("0000-01-01"), false},
      {Json("2024-00-10"), false},     {Json("2024-13-01"), false},       {Json("2024-01-00"), false},
      {Json("2024-1-01"), false},      {Json("2024-01-01T00:00"), false}, {Json("2024/01/01"), false},
      {Json("2024-01-0a"), false},     {Json(" 2024-01-1"), false},       {Json("+024-01-01"), false},
      {Json("２０２４-01-01"), false}, {Json(20240101), false},           {Json(nullptr), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(isCalendarDate(c.value), c.accepted);
  }
}

TEST(NumberPredicatesTest, NumberKindsAreCheckedByValue) {
  // The parser stores these three as different kinds; they are the same count.
  ASSERT_EQ(Json::parse("1").type(), Json::value_t::number_unsigned);
  ASSERT_EQ(Json::parse("-1").type(), Json::value_t::number_integer);
  ASSERT_EQ(Json::parse("1.0").type(), Json::value_t::number_float);
  ASSERT_EQ(Json::parse("1e0").type(), Json::value_t::number_float);

  struct Case {
    std::string label;
    Json value;
    bool safeInteger, count, positiveCount, finiteOrNull;
  };
  // The safe range ends at 2^53 - 1 = 9007199254740991 on both sides, and 2^53 fails in every
  // storage kind. Negative zero is a count but not a positive one. The last column asks only for a
  // finite number or null, so 1e300 passes there.
  const Case cases[] = {
      {"0", Json::parse("0"), true, true, false, true},
      {"1", Json::parse("1"), true, true, true, true},
      {"1.0", Json::parse("1.0"), true, true, true, true},
      {"1e0", Json::parse("1e0"), true, true, true, true},
      {"-0.0", Json::parse("-0.0"), true, true, false, true},
      {"max safe", Json::parse("9007199254740991"), true, true, true, true},
      {"max safe as float", Json::parse("9007199254740991.0"), true, true, true, true},
      {"max safe signed", Json(std::int64_t{9007199254740991}), true, true, true, true},
      {"min safe", Json::parse("-9007199254740991"), true, false, false, true},
      {"-1", Json::parse("-1"), true, false, false, true},
      {"0.5", Json::parse("0.5"), false, false, false, true},
      {"2^53 unsigned", Json::parse("9007199254740992"), false, false, false, true},
      {"2^53 signed", Json(std::int64_t{9007199254740992}), false, false, false, true},
      {"-2^53", Json::parse("-9007199254740992"), false, false, false, true},
      {"2^53 float", Json::parse("9007199254740992.0"), false, false, false, true},
      {"uint64 max", Json(std::numeric_limits<std::uint64_t>::max()), false, false, false, true},
      {"int64 min", Json(std::numeric_limits<std::int64_t>::min()), false, false, false, true},
      {"1e300", Json::parse("1e300"), false, false, false, true},
      {"NaN", Json(kNaN), false, false, false, false},
      {"infinity", Json(kInfinity), false, false, false, false},
      {"-infinity", Json(-kInfinity), false, false, false, false},
      {"string 1", Json("1"), false, false, false, false},
      {"true", Json(true), false, false, false, false},
      {"null", Json(nullptr), false, false, false, true},
      {"array", Json::array({1}), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(isSafeInteger(c.value), c.safeInteger);
    EXPECT_EQ(isCount(c.value), c.count);
    EXPECT_EQ(isPositiveCount(c.value), c.positiveCount);
    EXPECT_EQ(isFiniteOrNull(c.value), c.finiteOrNull);
  }
}

TEST(NumberPredicatesTest, CountHonoursItsMinimum) {
  EXPECT_TRUE(isCount(Json(5), 5));
  EXPECT_FALSE(isCount(Json(4), 5));
  EXPECT_TRUE(isCount(Json(5.0), 5));
  // The minimum is inclusive and may be negative, so a count is not tied to zero.
  EXPECT_TRUE(isCount(Json(-3), -3));
  EXPECT_FALSE(isCount(Json(-4), -3));
}

TEST(NumberPredicatesTest, AddSafelyKeepsEveryPartialSumSafe) {
  struct Case {
    double start, term;
    bool ok;
    double sum;
  };
  // A failed addition must leave the sum as it was, which is why the refused rows repeat their
  // start value. A fraction is refused too: 1 + 0.5 stays 1. Passing the limit by 1 or 2 fails,
  // and stepping back from it works.
  const Case cases[] = {
      {0, 3, true, 3},
      {0, kMaxSafeInteger, true, kMaxSafeInteger},
      {kMaxSafeInteger, 1, false, kMaxSafeInteger},
      {kMaxSafeInteger, 2, false, kMaxSafeInteger},
      {kMaxSafeInteger, -1, true, kMaxSafeInteger - 1},
      {-kMaxSafeInteger, -1, false, -kMaxSafeInteger},
      {kMaxSafeInteger, -kMaxSafeInteger, true, 0},
      {1, 0.5, false, 1},
      {1, kNaN, false, 1},
      {1, kInfinity, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.term);
    // The sum is changed in place, so a copy is used and the table row stays constant.
    double sum = c.start;
    EXPECT_EQ(addSafely(sum, c.term), c.ok);
    EXPECT_EQ(sum, c.sum);
  }
}

TEST(RecordPredicatesTest, OnlyRecordsAndArraysOfTheModelPass) {
  for (const Json& value : everyKind()) {
    SCOPED_TRACE(static_cast<int>(value.type()));
    EXPECT_EQ(isRecord(value), value.type() == Json::value_t::object);
    EXPECT_EQ(isDenseArray(value), value.type() == Json::value_t::array);
    // This holds only because the array built by everyKind has exactly two elements.
    EXPECT_EQ(isPair(value), value.type() == Json::value_t::array);
    // No value in the list has five elements, so a required length of 5 turns even the array away.
    EXPECT_FALSE(isDenseArray(value, 5));
  }
  EXPECT_TRUE(isDenseArray(Json::array(), 0));
  EXPECT_TRUE(isDenseArray(Json::array({1, 2, 3}), 3));
  EXPECT_FALSE(isDenseArray(Json::array({1, 2, 3}), 2));
  EXPECT_FALSE(isPair(Json::array({1})));
  EXPECT_FALSE(isPair(Json::object({{"a", 1}, {"b", 2}})));
}

TEST(RecordPredicatesTest, HasExactKeys) {
  struct Case {
    std::string json;
    bool accepted;
  };
  // Key order and null values don't matter, but letter case does. The row with "a" twice passes
  // because the parser keeps one member per key, leaving just a and b.
  const Case cases[] = {
      {R"({"a":1,"b":2})", true},
      {R"({"b":2,"a":1})", true},
      {R"({"a":1,"b":null})", true},
      {R"({"a":1,"b":2,"c":3})", false},
      {R"({"a":1})", false},
      {R"({"a":1,"B":2})", false},
      {R"({"a":1,"a":2,"b":3})", true},
      {R"({})", false},
      {R"(["a","b"])", false},
      {R"(null)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(hasExactKeys(Json::parse(c.json), {"a", "b"}), c.accepted);
  }
  // Shows that the later of two equal keys wins, which the duplicate row above relies on.
  EXPECT_EQ(Json::parse(R"({"a":1,"a":2,"b":3})")["a"], 2);
  EXPECT_FALSE(hasExactKeys(Json::parse(R"({"a":1})"), {"a", "a"}));
  // The sizes match and each listed key is present, yet b is not covered. Comparing only the count
  // and the presence of keys would wrongly accept this record.
  EXPECT_FALSE(hasExactKeys(Json::parse(R"({"a":1,"b":2})"), {"a", "a"}));
  EXPECT_TRUE(hasExactKeys(Json::object(), {}));
}

TEST(RecordPredicatesTest, HasAllowedKeys) {
  struct Case {
    std::string json;
    bool accepted;
  };
  // A required key may hold null, but it has to be there. The last row is an array of a pair:
  // building it from a braced list in code would give a record, so it is parsed from text.
  const Case cases[] = {
      {R"({"id":1})", true},
      {R"({"id":null})", true},
      {R"({"name":"x","id":1})", true},
      {R"({"id":1,"name":"x","note":"y"})", true},
      {R"({"name":"x"})", false},
      {R"({"id":1,"extra":2})", false},
      {R"({"id":1,"name":"x","note":"y","extra":2})", false},
      {R"({})", false},
      {R"([["id",1]])", false},
  };
  const std::vector<std::string_view> required = {"id"};
  const std::vector<std::string_view> optional = {"name", "note"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(hasAllowedKeys(Json::parse(c.json), required, optional), c.accepted);
    // The same question with braced lists must give the same answer as with vectors.
    EXPECT_EQ(hasAllowedKeys(Json::parse(c.json), {"id"}, {"name", "note"}), c.accepted);
  }
  // Leaving out the optional list allows no extra keys.
  EXPECT_TRUE(hasAllowedKeys(Json::parse(R"({"id":1})"), {"id"}));
  EXPECT_FALSE(hasAllowedKeys(Json::parse(R"({"id":1,"name":"x"})"), {"id"}));
  EXPECT_TRUE(hasAllowedKeys(Json::object(), {}));
  EXPECT_TRUE(hasAllowedKeys(Json::parse(R"({"name":"x"})"), {}, {"name"}));
}

TEST(ListPredicatesTest, IsDistinct) {
  struct Case {
    std::string json;
    bool accepted;
  };
  // Numbers compare by value, so 1 equals 1.0 and 0 equals -0.0, while the text "1" differs from
  // the number. Only strings and numbers may be elements; true beside false fails although they
  // differ. The row with -1 and the largest 64-bit value would break if -1 were converted to
  // unsigned, since both would then look the same.
  const Case cases[] = {
      {R"([])", true},          {R"(["x","X"])", true},     {R"(["x","y","x"])", false},
      {R"([1,2,3])", true},     {R"([1,1.0])", false},      {R"([1,1e0])", false},
      {R"([0,-0.0])", false},   {R"([1,"1"])", true},       {R"([-1,18446744073709551615])", true},
      {R"(["x",null])", false}, {R"([true,false])", false}, {R"([[1],[2]])", false},
      {R"({"a":1})", false},    {R"("xy")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(isDistinct(Json::parse(c.json)), c.accepted);
  }
}

TEST(ListPredicatesTest, IsDistinctOnLongLists) {
  Json strings = Json::array();
  Json numbers = Json::array();
  // A long list with both kinds of element covers sizes where an implementation may compare in
  // another way than for a handful.
  for (int i = 0; i < 1000; ++i) {
    strings.push_back("卡牌-" + std::to_string(i));
    numbers.push_back(i);
  }
  EXPECT_TRUE(isDistinct(strings));
  EXPECT_TRUE(isDistinct(numbers));
  strings.push_back("卡牌-0");
  // 999.0 is stored as a float but equals the integer 999 already in the list.
  numbers.push_back(999.0);
  EXPECT_FALSE(isDistinct(strings));
  EXPECT_FALSE(isDistinct(numbers));
  // The last element is replaced, not added to, so the list holds 0 to 999 plus the value being
  // tried. Negative zero equals the first element.
  numbers.back() = -0.0;
  EXPECT_FALSE(isDistinct(numbers));
  // 1000 is not among 0 to 999, so the list is distinct again even with mixed storage kinds.
  numbers.back() = std::uint64_t{1000};
  EXPECT_TRUE(isDistinct(numbers));
}

TEST(ListPredicatesTest, DistinctStringLists) {
  using Check = bool (*)(const Json&);
  struct Case {
    std::string label;
    Json value;
    bool nonBlank, bounded64, trimmed;
  };
  // An empty list passes all three checks. "x " and "x" are different texts, so only the trimmed
  // check refuses that pair, and 65 units break only the limit of 64. One bad element fails the
  // whole list.
  const Case cases[] = {
      {"empty", Json::array(), true, true, true},
      {"x twice", Json::array({"x", "x"}), false, false, false},
      {"x and X", Json::array({"x", "X"}), true, true, true},
      {"x and a blank", Json::array({"x", " "}), false, false, false},
      {"x and empty", Json::array({"x", ""}), false, false, false},
      {"surrounding blank", Json::array({"x ", "x"}), true, true, false},
      {"65 units", Json::array({repeat("a", 65)}), true, false, true},
      {"a number", Json::array({"x", 1}), false, false, false},
      {"not a list", Json("x"), false, false, false},
      {"a record", Json::object({{"x", "y"}}), false, false, false},
  };
  // Fixes the limit at 64 so that the 65-unit row tells this check from the other two; the default
  // is tried separately below.
  const Check boundedTo64 = [](const Json& value) { return isDistinctBoundedList(value, 64); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(isDistinctNonBlankList(c.value), c.nonBlank);
    EXPECT_EQ(boundedTo64(c.value), c.bounded64);
    EXPECT_EQ(isDistinctTrimmedList(c.value), c.trimmed);
  }
  EXPECT_TRUE(isDistinctBoundedList(Json::array({repeat("a", 128)})));
  EXPECT_FALSE(isDistinctBoundedList(Json::array({repeat("a", 129)})));
  EXPECT_TRUE(isDistinctTrimmedList(Json::array({repeat("a", 512)})));
  EXPECT_FALSE(isDistinctTrimmedList(Json::array({repeat("a", 513)})));
}

TEST(ListPredicatesTest, IsCountMap) {
  struct Case {
    std::string label;
    Json value;
    bool accepted;
  };
  // Keys have to be non-blank and at most 64 units, but they needn't be trimmed: 62 letters and an
  // emoji fit, one letter more does not. Values must be counts, so 2.0 passes while 1.5, -1, text,
  // null and 2^53 fail. An empty record is a valid map, an empty array is not.
  const Case cases[] = {
      {"empty record", Json::object(), true},
      {"counts", Json::object({{"gold", 3}, {"银币", 0}, {"shards", 2.0}}), true},
      {"key of 64 units", Json::object({{repeat("k", 62) + kEmoji, 1}}), true},
      {"key of 65 units", Json::object({{repeat("k", 63) + kEmoji, 1}}), false},
      {"surrounding blank in key", Json::object({{" gold", 1}}), true},
      {"blank key", Json::object({{" ", 1}}), false},
      {"empty key", Json::object({{"", 1}}), false},
      {"negative value", Json::object({{"gold", -1}}), false},
      {"fractional value", Json::object({{"gold", 1.5}}), false},
      {"value as text", Json::object({{"gold", "1"}}), false},
      {"null value", Json::object({{"gold", nullptr}}), false},
      {"unsafe value", Json::object({{"gold", std::uint64_t{9007199254740992}}}), false},
      {"array", Json::array(), false},
      {"null", Json(nullptr), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(isCountMap(c.value), c.accepted);
  }
  // The second argument replaces the limit of 64 on key length.
  EXPECT_TRUE(isCountMap(Json::object({{"abcd", 1}}), 4));
  EXPECT_FALSE(isCountMap(Json::object({{"abcde", 1}}), 4));
}

// `depth` arrays nested in one another; the innermost holds `innermost` when it is given.
Json nestedArrays(int depth, const Json* innermost = nullptr) {
  // The root is already the first level, so the loop starts at 1 and a depth of 1 gives a bare
  // empty array.
  Json root = Json::array();
  Json* current = &root;
  for (int level = 1; level < depth; ++level) {
    current->push_back(Json::array());
    // The pointer stays valid because a parent gets no further elements once the loop has moved
    // into its child.
    current = &current->back();
  }
  // The extra value sits one level below the innermost array, so it adds one to the depth reached.
  if (innermost != nullptr) current->push_back(*innermost);
  return root;
}

Json nestedRecords(int depth) {
  Json root = Json::object();
  // Works like the array builder, with each record holding the next one under a single key. The
  // loop also avoids recursion, so building a very deep tree doesn't use up the stack.
  Json* current = &root;
  for (int level = 1; level < depth; ++level) {
    (*current)["next"] = Json::object();
    current = &(*current)["next"];
  }
  return root;
}

TEST(JsonValueTest, DepthCountsFromZeroAtTheValueItself) {
  const Json one = 1;
  const Json nan = kNaN;
  // The outermost array is at depth 0, so 33 nested arrays reach depth 32, the deepest level
  // allowed, and 34 reach 33.
  EXPECT_TRUE(isJsonValue(nestedArrays(33)));
  EXPECT_FALSE(isJsonValue(nestedArrays(34)));
  // A plain value counts as a level too: inside 32 arrays it sits at depth 32 and passes, inside
  // 33 it is too deep.
  EXPECT_TRUE(isJsonValue(nestedArrays(32, &one)));
  EXPECT_FALSE(isJsonValue(nestedArrays(33, &one)));
  EXPECT_TRUE(isJsonValue(nestedRecords(33)));
  EXPECT_FALSE(isJsonValue(nestedRecords(34)));
  // The depth is harmless here; the NaN alone makes the value fail, so numbers have to be checked
  // at inner levels too.
  EXPECT_FALSE(isJsonValue(nestedArrays(2, &nan)));
  EXPECT_TRUE(isJsonValue(Json::parse(repeat("[", 33) + repeat("]", 33))));
  EXPECT_FALSE(isJsonValue(Json::parse(repeat("[", 34) + repeat("]", 34))));
}

TEST(JsonValueTest, VeryDeepValueIsRejectedWithoutExhaustingTheStack) {
  // The check has to give up soon after the depth limit. Following all 100000 levels by recursion
  // could overflow the stack before an answer came.
  EXPECT_FALSE(isJsonValue(nestedArrays(100000)));
  EXPECT_FALSE(isJsonValue(nestedRecords(100000)));
}

TEST(JsonValueTest, OnlyDataOfTheModelWithFiniteNumbers) {
  struct Case {
    std::string label;
    Json value;
    bool accepted;
  };
  // Any finite number will do here, so 2^63 passes although it is far outside the safe integer
  // range. Binary and discarded values are refused both alone and inside a container.
  const Case cases[] = {
      {"null", Json(nullptr), true},
      {"boolean", Json(false), true},
      {"numbers", Json::array({-1, std::uint64_t{1} << 63, 2.5, 1e300}), true},
      {"text", Json("牌组 " + kEmoji), true},
      {"record", Json::parse(R"({"a":[1,{"b":null}],"c":"d"})"), true},
      {"NaN", Json(kNaN), false},
      {"infinity in a record", Json::object({{"a", -kInfinity}}), false},
      {"binary", Json::binary({1, 2}), false},
      {"binary in an array", Json::array({1, Json::binary({1})}), false},
      {"discarded", Json(Json::value_t::discarded), false},
      {"discarded in a record", Json::object({{"a", Json(Json::value_t::discarded)}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(isJsonValue(c.value), c.accepted);
  }
}

TEST(ValueChecksTest, NoPredicateThrowsOnAnyKind) {
  using Predicate = bool (*)(const Json&);
  // Functions with extra parameters are wrapped in lambdas, because a plain pointer to them would
  // have another type and carry no default arguments. A new predicate has to be added here by hand
  // to be covered.
  const Predicate predicates[] = {
      isNonBlank,
      isNonEmptyString,
      [](const Json& v) { return isBoundedText(v); },
      [](const Json& v) { return isTrimmedText(v); },
      [](const Json& v) { return isCleanToken(v); },
      isChatText,
      [](const Json& v) { return isOneOf(v, {"text"}); },
      [](const Json& v) { return isNonBlankOneOf(v, {"text"}); },
      [](const Json& v) { return isNullOrOneOf(v, {"text"}); },
      isCalendarDate,
      isSafeInteger,
      [](const Json& v) { return isCount(v); },
      isPositiveCount,
      isFiniteOrNull,
      isRecord,
      [](const Json& v) { return hasExactKeys(v, {"a"}); },
      [](const Json& v) { return hasAllowedKeys(v, {"a"}); },
      [](const Json& v) { return isDenseArray(v); },
      [](const Json& v) { return isDenseArray(v, 2); },
      isPair,
      isDistinct,
      isDistinctNonBlankList,
      [](const Json& v) { return isDistinctBoundedList(v); },
      isDistinctTrimmedList,
      [](const Json& v) { return isCountMap(v); },
      isJsonValue,
  };
  for (const Json& value : everyKind()) {
    for (std::size_t i = 0; i < std::size(predicates); ++i) {
      // The trace gives the kind's number and the predicate's position counted from zero, since a
      // function pointer has no readable name to print.
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(value.type()) << ", predicate " << i);
      // Only the absence of an exception matters; the tests above check the answers.
      EXPECT_NO_THROW(predicates[i](value));
    }
  }
}

}  // namespace
}  // namespace lumenfall::core
