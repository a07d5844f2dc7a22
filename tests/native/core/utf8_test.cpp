// The one UTF-8 walk: each ill-formed byte is one U+FFFD character of its own, and every count and cut
// built on it agrees on text holding stray bytes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "client/cards/deck_library.h"
#include "client/core/compact_json.h"
#include "client/core/utf8.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {
namespace {

using Steps = std::vector<std::pair<char32_t, std::size_t>>;

Steps walk(std::string_view text) {
  Steps steps;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char next = utf8CharAt(text, at);
    EXPECT_EQ(next.wellFormed, next.codePoint != kReplacementCharacter || text.substr(at, 3) == "\xEF\xBF\xBD");
    steps.emplace_back(next.codePoint, next.size);
    at += next.size;
  }
  return steps;
}

TEST(Utf8Walk, IllFormedBytesAreOneReplacementEach) {
  constexpr char32_t R = kReplacementCharacter;
  const std::pair<std::string, Steps> cases[] = {
      {"a中😀", {{U'a', 1}, {0x4E2D, 3}, {0x1F600, 4}}},
      {"\x80"
       "a",
       {{R, 1}, {U'a', 1}}},  // a stray continuation byte never swallows the next one
      {"\xE4\xB8"
       "a",
       {{R, 1}, {R, 1}, {U'a', 1}}},                           // truncated lead, then its stray continuation
      {"\xC0\xAF", {{R, 1}, {R, 1}}},                          // overlong
      {"\xED\xA0\x80", {{R, 1}, {R, 1}, {R, 1}}},              // encoded surrogate
      {"\xF5\x80\x80\x80", {{R, 1}, {R, 1}, {R, 1}, {R, 1}}},  // beyond U+10FFFF
      {"\xFF", {{R, 1}}},
      {"\xEF\xBF\xBD", {{R, 3}}},  // a real U+FFFD is well formed
  };
  for (const auto& [text, steps] : cases) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(walk(text), steps);
    EXPECT_EQ(codePointCount(text), steps.size());
  }
}

TEST(Utf8Walk, CountsAndCutsAgreeOnStrayBytes) {
  struct Case {
    std::string text;
    std::size_t units;
    std::string firstFour;       // at most four UTF-16 units
    std::string firstTwoPoints;  // the first two characters
  };
  const Case cases[] = {
      {"ab中😀c", 6, "ab中", "ab"},
      {"\x80\x80"
       "abc",
       5,
       "\x80\x80"
       "ab",
       "\x80\x80"},
      {"\xE4\xB8😀x", 5, "\xE4\xB8😀", "\xE4\xB8"},
      {"😀😀😀", 6, "😀😀", "😀😀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(utf16Length(c.text), c.units);
    EXPECT_EQ(utf16Prefix(c.text, 4), c.firstFour);
    EXPECT_EQ(firstUtf16Units(c.text, 4), c.firstFour);
    EXPECT_EQ(cards::truncateUtf16(c.text, 4), c.firstFour);
    EXPECT_EQ(codePointPrefix(c.text, 2), c.firstTwoPoints);
  }
}

TEST(Utf8Walk, TrimmingSeesNoWhiteSpaceInIllFormedBytes) {
  EXPECT_EQ(trimWhiteSpace(" \xC2 "), "\xC2");
  EXPECT_EQ(trimWhiteSpace("\xE3\x80\x80x\xE3\x80"), "x\xE3\x80");  // U+3000 trimmed, a cut one kept
}

TEST(Utf8Encode, LoneSurrogatesBecomeTheReplacement) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'a', "a"}, {0xE9, "é"}, {0x4E2D, "中"}, {0x1F600, "😀"}, {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [point, bytes] : cases) {
    std::string out;
    appendUtf8(out, point);
    EXPECT_EQ(out, bytes) << static_cast<unsigned>(point);
  }
}

}  // namespace
}  // namespace lumenfall::core
