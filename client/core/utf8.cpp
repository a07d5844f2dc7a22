/*
 * Decodes UTF-8 one character at a time and builds the cutting helpers on that single step.
 * utf8CharAt reports how many bytes to advance, at least one, so the prefix loops end on
 * ill-formed text too. lastUtf8Char finds a start by stepping back and then decodes forward from
 * there, and appendUtf8 is the reverse direction.
 */
#include "client/core/utf8.h"

namespace lumenfall::core {
namespace {

constexpr bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

constexpr Utf8Char kIllFormedByte{kReplacementCharacter, 1, false};

}  // namespace

Utf8Char utf8CharAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  const std::size_t available = text.size() - at;
  // C0 and C1 could only begin overlong forms, so they fall through as ill-formed. C3 A9 gives 3
  // << 6 | 0x29, which is U+00E9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (available >= 2 && isContinuation(byte(1))) {
      return {static_cast<char32_t>((lead & 0x1F) << 6 | (byte(1) & 0x3F)), 2, true};
    }
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (available >= 3 && isContinuation(byte(1)) && isContinuation(byte(2))) {
      const char32_t cp = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
      // The lead range alone still admits E0 80 80, an overlong form, and ED A0 80, the surrogate
      // U+D800; the decoded value rules both out.
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3, true};
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (available >= 4 && isContinuation(byte(1)) && isContinuation(byte(2)) && isContinuation(byte(3))) {
      const char32_t cp = (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
      if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4, true};
    }
  }
  return kIllFormedByte;
}

Utf8Char lastUtf8Char(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  const Utf8Char found = utf8CharAt(text, start);
  // The character found must end exactly where the text ends. In 41 80 the step back lands on 41,
  // which is one byte long, so the last character is the stray 80.
  if (found.wellFormed && start + found.size == text.size()) return found;
  return kIllFormedByte;
}

std::string_view utf16Prefix(std::string_view text, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Char next = utf8CharAt(text, at);
    // A character needing two units is left out when one remains: two emoji with maxUnits 3 give
    // only the first.
    if (units + next.utf16Units() > maxUnits) break;
    units += next.utf16Units();
    at += next.size;
  }
  return text.substr(0, at);
}

std::string_view codePointPrefix(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) at += utf8CharAt(text, at).size;
  return text.substr(0, at);
}

void appendUtf8(std::string& out, char32_t point) {
  // Replaced before the length is chosen, so U+D800 comes out as the three bytes EF BF BD.
  if ((point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) point = kReplacementCharacter;
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace lumenfall::core
