/*
 * Writes a Json tree as compact text by appending each value recursively to one string, and holds
 * the helpers that repair UTF-8 and cut it by UTF-16 length. Numbers of every kind are converted
 * to double and printed either as plain integers or from the shortest digits that read back equal.
 * The repair walks the bytes one character or one ill-formed part at a time, so its output is
 * well-formed whatever the input.
 */
#include "client/core/compact_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/core/json_string.h"
#include "client/core/utf8.h"

namespace lumenfall::core {
namespace {

// The shortest digits that read back as `value` (value > 0, finite), with the decimal exponent such that
// value = 0.d1d2d3... × 10^exponent.
void shortestDigits(double value, std::string& digits, int& exponent) {
  // Tries 1 digit, then 2, and stops at the first text that reads back as the same double. 17
  // digits are enough for any double, so the last try is taken without the check.
  for (int precision = 1; precision <= 17; ++precision) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
    if (std::strtod(text, nullptr) != value && precision < 17) continue;
    digits.clear();
    const char* at = text;
    for (; *at && *at != 'e'; ++at) {
      // Keeping only digits also skips the decimal separator, whichever one the locale prints.
      if (*at >= '0' && *at <= '9') digits += *at;
    }
    // The printed form has one digit before the point and the result has none, hence the + 1: 0.05
    // prints as 5e-02 and becomes 0.5 × 10^-1.
    exponent = std::atoi(at + 1) + 1;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return;
  }
}

// Number::toString of a browser: fixed notation for exponents from -6 to 20, scientific otherwise.
void appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Negative zero compares equal to 0 as well, so it is written as 0; the integer format below
  // would print "-0".
  if (value == 0) {
    out += '0';
    return;
  }
  if (value == std::floor(value) && std::fabs(value) < 1e21) {
    // Below 1e21 there are at most 21 digits, which with a sign and the terminator fit in 32.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    out += text;
    return;
  }
  // The sign is written first because shortestDigits needs a positive value.
  if (value < 0) {
    out += '-';
    value = -value;
  }
  std::string digits;
  int n = 0;
  shortestDigits(value, digits, n);
  const int k = static_cast<int>(digits.size());
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // 12.5 has digits "125" and n = 2, which gives "12", the point and "5".
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.05 has digits "5" and n = -1, so one zero goes between the point and the 5.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    // 1.5e-7 has digits "15" and n = -6, just outside the fixed range, and the exponent written is
    // n - 1 = -7.
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
}

void append(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    // Integers beyond 2^53 are rounded by the conversion: 9007199254740993 is written as
    // 9007199254740992.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Every number is a double once a browser has read it.
      appendNumber(out, value.get<double>());
      return;
    case Json::value_t::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        append(out, member);
      }
      out += '}';
      return;
    }
  }
}

std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // No character starts with such a byte: 0x80 to 0xBF only continue one, 0xC0 and 0xC1 would only
  // start overlong forms, and those above 0xF4 lie past U+10FFFF.
  return 0;
}

// The bytes at `at` that form one character (`wellFormed` set) or one maximal ill-formed part that a
// text decoder replaces by a single U+FFFD. Returns how many bytes that is (at least 1).
std::size_t scanCharacter(std::string_view text, std::size_t at, bool& wellFormed) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = sequenceLength(lead);
  wellFormed = length == 1;
  if (length <= 1) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return i;
    const auto next = static_cast<unsigned char>(text[at + i]);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Only the second byte has a narrower range: after 0xE0 and 0xF0 it rules out overlong forms,
    // after 0xF4 code points above U+10FFFF.
    if (i == 1) {
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // The byte that does not fit is left for the next scan: in E2 82 41 the first two bytes are
    // one ill-formed part, and 41 is still read as "A".
    if (next < low || next > high) return i;
  }
  wellFormed = true;
  return length;
}

}  // namespace

std::string compactJson(const Json& value) {
  std::string out;
  append(out, value);
  return out;
}

void appendCompactJson(std::string& out, const Json& value) {
  append(out, value);
}

std::size_t compactJsonSize(const Json& value) {
  return compactJson(value).size();
}

std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    bool wellFormed = false;
    const std::size_t length = scanCharacter(bytes, at, wellFormed);
    if (wellFormed) {
      out.append(bytes.substr(at, length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    // The length is at least 1 even for an ill-formed part, so the loop ends.
    at += length;
  }
  return out;
}

std::string firstUtf16Units(std::string_view utf8, std::size_t maxUnits) {
  return std::string(utf16Prefix(utf8, maxUnits));
}

}  // namespace lumenfall::core
