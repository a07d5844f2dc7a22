/*
 * Checks single JSON values and texts for form and bounds, refusing a value of the wrong type. The
 * rules for tokens, names and chat go through shapeOf, which decodes the UTF-8 once and records
 * length, white edges and control characters; invalid UTF-8 therefore fails them. Lengths are
 * counted in UTF-16 units, although the input is UTF-8. Whole numbers go through safeInteger,
 * which keeps them within the range a double holds exactly.
 */
#include "server/core/json_checks.h"

#include <cmath>
#include <regex>
#include <vector>

namespace lumenfall::server {
namespace {

// Decodes UTF-8 into code points; nothing when the text is not valid UTF-8.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t point = 0;
    if (lead < 0x80) {
      point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      point = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // The last continuation byte sits at i + extra, so that index must lie inside the text; a
    // sequence cut off at the end is refused before the loop reads past it.
    if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length. Bytes C0 80 decode to 0 with one extra byte,
    // which is below 0x80, so this overlong form is refused, as are surrogates and points beyond
    // 0x10FFFF.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (point < kMinimum[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    out.push_back(point);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

bool isControl(char32_t point) {
  return point <= 0x1F || point == 0x7F;
}

// Facts gathered about one text. Empty text keeps the defaults, so it counts as all white but
// without a white edge; rules that need content test allWhite or units.
struct TextShape {
  std::size_t units = 0;
  bool leadingWhite = false;
  bool trailingWhite = false;
  bool allWhite = true;
  bool hasControl = false;
  bool hasControlOtherThanLineBreaks = false;
};

std::optional<TextShape> shapeOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto points = decodeUtf8(value.get_ref<const std::string&>());
  if (!points) return std::nullopt;
  TextShape shape;
  for (char32_t point : *points) {
    shape.units += point > 0xFFFF ? 2 : 1;
    if (!isWhiteSpace(point)) shape.allWhite = false;
    if (isControl(point)) {
      shape.hasControl = true;
      // Tab, line feed and carriage return do not set this second flag, so chat text may hold them
      // inside; tokens refuse them through hasControl.
      if (point != 0x09 && point != 0x0A && point != 0x0D) shape.hasControlOtherThanLineBreaks = true;
    }
  }
  if (!points->empty()) {
    shape.leadingWhite = isWhiteSpace(points->front());
    shape.trailingWhite = isWhiteSpace(points->back());
  }
  return shape;
}

}  // namespace

std::optional<std::size_t> utf16Length(std::string_view text) {
  const auto points = decodeUtf8(text);
  if (!points) return std::nullopt;
  std::size_t units = 0;
  for (char32_t point : *points) units += point > 0xFFFF ? 2 : 1;
  return units;
}

// The same set that JavaScript's trim removes, including U+FEFF.
bool isWhiteSpace(char32_t p) {
  return (p >= 0x09 && p <= 0x0D) || p == 0x20 || p == 0xA0 || p == 0x1680 || (p >= 0x2000 && p <= 0x200A) ||
         p == 0x2028 || p == 0x2029 || p == 0x202F || p == 0x205F || p == 0x3000 || p == 0xFEFF;
}

std::string trimWhiteSpace(std::string_view text) {
  if (!decodeUtf8(text)) return std::string(text);
  // Walk byte offsets of whole code points so the kept middle is copied unchanged.
  std::vector<std::pair<std::size_t, char32_t>> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t width = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    // The whole text has already decoded, so each slice of this width is valid and the optional
    // holds a value.
    points.emplace_back(i, decodeUtf8(text.substr(i, width))->front());
    i += width;
  }
  std::size_t first = 0;
  while (first < points.size() && isWhiteSpace(points[first].second)) ++first;
  std::size_t last = points.size();
  while (last > first && isWhiteSpace(points[last - 1].second)) --last;
  if (first == last) return {};
  const std::size_t begin = points[first].first;
  // The end is the start of the first dropped point. For " a " the points start at 0, 1 and 2,
  // first is 1 and last is 2, so only the byte at 1 is kept.
  const std::size_t end = last < points.size() ? points[last].first : text.size();
  return std::string(text.substr(begin, end - begin));
}

bool isNonBlank(const Json& value) {
  const auto shape = shapeOf(value);
  return shape && !shape->allWhite;
}

bool isBoundedText(const Json& value, std::size_t max) {
  const auto shape = shapeOf(value);
  return shape && !shape->allWhite && shape->units <= max;
}

bool isCleanToken(const Json& value, std::size_t max) {
  const auto shape = shapeOf(value);
  return shape && shape->units >= 1 && shape->units <= max && !shape->leadingWhite && !shape->trailingWhite &&
         !shape->hasControl;
}

bool isPlayerName(const Json& value) {
  constexpr std::size_t kMaxUnits = 32;
  constexpr std::size_t kMaxCodePoints = 24;
  if (!isCleanToken(value, 2 * kMaxCodePoints)) return false;
  const std::string& text = value.get_ref<const std::string&>();
  // Either bound is enough: 30 plain letters pass with 30 units, and 24 emoji of two units each
  // pass as 24 code points.
  return *utf16Length(text) <= kMaxUnits || decodeUtf8(text)->size() <= kMaxCodePoints;
}

bool isChatText(const Json& value) {
  const auto shape = shapeOf(value);
  return shape && shape->units >= 1 && shape->units <= 500 && !shape->leadingWhite && !shape->trailingWhite &&
         !shape->hasControlOtherThanLineBreaks;
}

bool isCalendarDate(const Json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Digits are checked first because stoi would also accept a sign or leading space.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  if (year == 0 || month == 0 || day == 0 || month > 12) return false;
  // So 2024-02-29 and 2000-02-29 pass, while 2023-02-29 and 1900-02-29 do not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int length = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= length;
}

std::optional<std::int64_t> safeInteger(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      // Compared while still unsigned, since a value above the signed range would turn negative in
      // the cast.
      if (n > static_cast<std::uint64_t>(kMaxSafeInteger)) return std::nullopt;
      return static_cast<std::int64_t>(n);
    }
    const auto n = value.get<std::int64_t>();
    if (n > kMaxSafeInteger || n < -kMaxSafeInteger) return std::nullopt;
    return n;
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The range is checked before the cast, which is undefined for a double the integer cannot
    // hold. 3.0 gives 3; 2.5 and infinity give nothing.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > static_cast<double>(kMaxSafeInteger)) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

bool isCount(const Json& value, std::int64_t min) {
  const auto n = safeInteger(value);
  return n && *n >= min;
}

bool isRegionCode(const Json& value) {
  if (!value.is_string()) return false;
  static const std::regex pattern("^[A-Z][A-Z0-9-]{1,15}$");
  return std::regex_match(value.get_ref<const std::string&>(), pattern);
}

bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace lumenfall::server
