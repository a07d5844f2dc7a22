// The one walk over UTF-8 text that every count, cut and decode in the client uses.
//
// A well-formed sequence (shortest form, no surrogate, at most U+10FFFF) is one character. Every other
// byte, a stray continuation byte or an invalid or truncated lead, is one character by itself and
// reads as U+FFFD, the way a decoder replaces it; so no walk can swallow the byte after a stray one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumenfall::core {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
  char32_t codePoint;  // U+FFFD for an ill-formed byte
  std::size_t size;    // bytes, at least 1
  bool wellFormed;

  std::size_t utf16Units() const { return codePoint > 0xFFFF ? 2 : 1; }
};

// The character starting at byte `at` (< text.size()).
Utf8Char utf8CharAt(std::string_view text, std::size_t at);
// The character that ends non-empty `text`, as a forward walk would have read it.
Utf8Char lastUtf8Char(std::string_view text);

// The longest prefix holding at most `maxUnits` UTF-16 code units, never splitting a character.
std::string_view utf16Prefix(std::string_view text, std::size_t maxUnits);
// The prefix holding the first `count` characters.
std::string_view codePointPrefix(std::string_view text, std::size_t count);

// Appends the UTF-8 form of a code point; a lone surrogate, which has none, appends U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace lumenfall::core
