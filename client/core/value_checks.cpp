/*
 * Predicates that decide whether a parsed JSON value has an expected shape: bounded text, listed
 * strings, dates, counts, records, lists. A value of the wrong type makes a check return false,
 * because typed access goes through pointers that are null on a mismatch or follows a type test.
 * The Json overloads unwrap the value and hand it to text or number helpers, and the list and
 * record checks apply those to each element or key. Text lengths are measured in UTF-16 code
 * units, not bytes.
 */
#include "client/core/value_checks.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "client/core/json_access.h"
#include "client/core/utf8.h"

namespace lumenfall::core {
namespace {

// Every code unit of UTF-16 needs at least one byte and at most three, which bounds the length
// from the byte count alone and lets long strings fail without being walked.
constexpr bool mayFitUtf16(std::string_view text, std::size_t max) {
  return text.size() / 3 <= max;  // divided rather than multiplied so that any max is safe
}

bool utf16LengthWithin(std::string_view text, std::size_t min, std::size_t max) {
  // Against a max of 500, 1503 bytes give 501 and fail at once, while 1502 bytes give 500 and go
  // on to the exact count. Rounding down errs only towards counting.
  if (!mayFitUtf16(text, max)) return false;
  const std::size_t length = utf16Length(text);
  return length >= min && length <= max;
}

// Control characters are all ASCII, and ASCII bytes never occur inside a multi-byte sequence.
bool hasControlCharacter(std::string_view text) {
  for (const char c : text) {
    if (isControlCharacter(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

bool hasControlOtherThanLineBreakOrTab(std::string_view text) {
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r' && isControlCharacter(static_cast<unsigned char>(c))) {
      return true;
    }
  }
  return false;
}

// Null for every type but string, so callers must test the pointer before reading through it. It
// points into the value and lives no longer than that.
const Json::string_t* asString(const Json& value) {
  return value.get_ptr<const Json::string_t*>();
}

bool isNonBlankText(std::string_view text) {
  return !trimWhiteSpace(text).empty();
}

// Surrounding white space is tolerated as long as something else remains: " a " passes here but
// fails isTrimmedTextOf.
bool isBoundedTextOf(std::string_view text, std::size_t max) {
  return utf16LengthWithin(text, 1, max) && isNonBlankText(text);
}

// The minimum of 1 is what refuses empty text, since isTrimmed accepts it.
bool isTrimmedTextOf(std::string_view text, std::size_t max) {
  return utf16LengthWithin(text, 1, max) && isTrimmed(text);
}

bool isListedIn(std::string_view text, KeyList list) {
  for (const std::string_view entry : list) {
    if (entry == text) return true;
  }
  return false;
}

KeyList asKeyList(std::initializer_list<std::string_view> list) {
  return {list.begin(), list.size()};
}

bool hasKey(const Json::object_t& members, std::string_view key) {
  for (const auto& [name, member] : members) {
    if (name == key) return true;
  }
  return false;
}

bool isFiniteNumber(const Json& value) {
  if (value.is_number_integer()) return true;  // signed and unsigned
  const auto* number = value.get_ptr<const Json::number_float_t*>();
  return number != nullptr && std::isfinite(*number);
}

// Whole numbers stored as floating point qualify: 3.0 passes, while 3.5 fails because trunc gives
// 3.
bool isSafeIntegerDouble(double number) {
  return std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= kMaxSafeInteger;
}

// 2^53 - 1. Above it, neighbouring integers begin to share one double.
constexpr std::int64_t kMaxSafeInt64 = 9007199254740991;

// Small lists are the common case; comparing every pair avoids building a hash set for them.
constexpr std::size_t kPairwiseLimit = 16;

// Elements of different kinds never clash, so the string "1" and the number 1 may stand together.
// Elements that are neither kind would be skipped silently, which is why isDistinct refuses them
// beforehand.
bool areDistinctPairwise(const Json::array_t& elements) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Json& a = elements[i];
    for (std::size_t j = i + 1; j < elements.size(); ++j) {
      const Json& b = elements[j];
      if (a.is_string() && b.is_string()) {
        if (*asString(a) == *asString(b)) return false;
      } else if (a.is_number() && b.is_number()) {
        if (numberOf(a) == numberOf(b)) return false;
      }
    }
  }
  return true;
}

struct NumberHash {
  std::size_t operator()(double number) const noexcept {
    // -0.0 equals 0.0 and must land in the same bucket.
    return std::hash<double>{}(number == 0.0 ? 0.0 : number);
  }
};

// The set holds views into the array's own strings, so the array must not change while this runs.
// Whatever is not a string is taken to be a number, which relies on the type check in isDistinct.
bool areDistinctHashed(const Json::array_t& elements) {
  std::unordered_set<std::string_view> strings;
  std::unordered_set<double, NumberHash> numbers;
  strings.reserve(elements.size());
  for (const Json& element : elements) {
    if (const auto* text = asString(element)) {
      if (!strings.insert(*text).second) return false;
    } else if (!numbers.insert(numberOf(element)).second) {
      return false;
    }
  }
  return true;
}

bool isJsonValueAt(const Json& value, int depth) {
  // The outermost value has depth 0, so a value at exactly kMaxJsonDepth still passes and one
  // level deeper fails. This also bounds the recursion.
  if (depth > kMaxJsonDepth) return false;
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::string:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return true;
    case Json::value_t::number_float:
      // NaN and the infinities have no JSON notation.
      return isFiniteNumber(value);
    case Json::value_t::array:
      for (const Json& element : value.get_ref<const Json::array_t&>()) {
        if (!isJsonValueAt(element, depth + 1)) return false;
      }
      return true;
    case Json::value_t::object:
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!isJsonValueAt(member, depth + 1)) return false;
      }
      return true;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return false;
  }
  return false;
}

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Expects digits only, which isCalendarDate checks first. It passes at most four of them, so the
// int cannot overflow.
constexpr int digitsValue(std::string_view digits) {
  int result = 0;
  for (const char c : digits) result = result * 10 + (c - '0');
  return result;
}

// The month must be 1 to 12, because it indexes the table. Century years are leap only when
// divisible by 400: February has 28 days in 1900 and 29 in 2000.
constexpr int daysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// The same set that JavaScript's trim removes. U+200B and U+0085 are not in it, so text made only
// of them counts as non-blank.
bool isWhiteSpace(char32_t codePoint) {
  switch (codePoint) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return codePoint >= 0x2000 && codePoint <= 0x200A;
  }
}

// Code points 0x80 to 0x9F are not counted. The byte-wise scans above depend on that, as they pass
// single bytes of multi-byte sequences here.
bool isControlCharacter(char32_t codePoint) {
  return codePoint <= 0x1F || codePoint == 0x7F;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t length = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    // ASCII is one unit per byte and skips the decoder. For "a", U+00E9 and an emoji in a row,
    // seven bytes give 1 + 1 + 2 = 4 units.
    if (static_cast<unsigned char>(utf8[at]) < 0x80) {
      ++length;
      ++at;
      continue;
    }
    const Utf8Char next = utf8CharAt(utf8, at);
    length += next.utf16Units();
    at += next.size;
  }
  return length;
}

std::size_t codePointCount(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < utf8.size(); at += utf8CharAt(utf8, at).size) ++count;
  return count;
}

// An ill-formed byte reads as U+FFFD, which is not white space, so trimming stops there and leaves
// it in place. Text that is entirely white space is used up by the first loop, and the second then
// does nothing.
std::string_view trimWhiteSpace(std::string_view utf8) {
  while (!utf8.empty()) {
    const Utf8Char first = utf8CharAt(utf8, 0);
    if (!isWhiteSpace(first.codePoint)) break;
    utf8.remove_prefix(first.size);
  }
  while (!utf8.empty()) {
    const Utf8Char last = lastUtf8Char(utf8);
    if (!isWhiteSpace(last.codePoint)) break;
    utf8.remove_suffix(last.size);
  }
  return utf8;
}

bool isTrimmed(std::string_view utf8) {
  // The empty test has to come first, because both decoders read at least one byte.
  return utf8.empty() || (!isWhiteSpace(utf8CharAt(utf8, 0).codePoint) && !isWhiteSpace(lastUtf8Char(utf8).codePoint));
}

bool isNonBlank(const Json& value) {
  const auto* text = asString(value);
  return text != nullptr && isNonBlankText(*text);
}

bool isNonEmptyString(const Json& value) {
  const auto* text = asString(value);
  return text != nullptr && !text->empty();
}

bool isBoundedText(const Json& value, std::size_t max) {
  const auto* text = asString(value);
  return text != nullptr && isBoundedTextOf(*text, max);
}

bool isTrimmedText(const Json& value, std::size_t max) {
  const auto* text = asString(value);
  return text != nullptr && isTrimmedTextOf(*text, max);
}

// Trimming looks only at the ends, so a tab or line break in the middle is caught by the control
// character scan.
bool isCleanToken(const Json& value, std::size_t max) {
  const auto* text = asString(value);
  return text != nullptr && isTrimmedTextOf(*text, max) && !hasControlCharacter(*text);
}

// Line breaks and tabs are allowed only inside the text, since the ends must be trimmed. The limit
// counts UTF-16 units, so 250 emoji of two units each fill it.
bool isChatText(const Json& value) {
  constexpr std::size_t kMaxChatLength = 500;
  const auto* text = asString(value);
  return text != nullptr && isTrimmedTextOf(*text, kMaxChatLength) && !hasControlOtherThanLineBreakOrTab(*text);
}

bool isOneOf(const Json& value, KeyList list) {
  const auto* text = asString(value);
  return text != nullptr && isListedIn(*text, list);
}

bool isOneOf(const Json& value, std::initializer_list<std::string_view> list) {
  return isOneOf(value, asKeyList(list));
}

// The blank test matters only when the list itself holds a blank entry, which isOneOf alone would
// accept.
bool isNonBlankOneOf(const Json& value, KeyList list) {
  return isNonBlank(value) && isOneOf(value, list);
}

bool isNonBlankOneOf(const Json& value, std::initializer_list<std::string_view> list) {
  return isNonBlankOneOf(value, asKeyList(list));
}

bool isNullOrOneOf(const Json& value, KeyList list) {
  return value.is_null() || isNonBlankOneOf(value, list);
}

bool isNullOrOneOf(const Json& value, std::initializer_list<std::string_view> list) {
  return isNullOrOneOf(value, asKeyList(list));
}

bool isCalendarDate(const Json& value) {
  const auto* text = asString(value);
  // With exactly ten bytes, the fixed positions used below always exist.
  if (text == nullptr || text->size() != 10) return false;
  const std::string_view date = *text;
  for (std::size_t i = 0; i < date.size(); ++i) {
    const bool hyphenPlace = i == 4 || i == 7;
    // Hyphens belong at positions 4 and 7 and digits everywhere else, so a sign or space never
    // reaches digitsValue.
    if (hyphenPlace ? date[i] != '-' : !isDigit(date[i])) return false;
  }
  const int year = digitsValue(date.substr(0, 4));
  const int month = digitsValue(date.substr(5, 2));
  const int day = digitsValue(date.substr(8, 2));
  // The month range must be settled before daysInMonth uses it as an index. Then "2024-02-29"
  // passes, and "2023-02-29" fails because 29 exceeds 28.
  if (year == 0 || month == 0 || month > 12 || day == 0) return false;
  return day <= daysInMonth(year, month);
}

// The same number can be stored as signed, unsigned or floating point, and each form is tested in
// its own type. Converting a large integer to double first could round it across the limit.
bool isSafeInteger(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer: {
      const auto number = value.get_ref<const Json::number_integer_t&>();
      return number >= -kMaxSafeInt64 && number <= kMaxSafeInt64;
    }
    case Json::value_t::number_unsigned:
      return value.get_ref<const Json::number_unsigned_t&>() <= static_cast<std::uint64_t>(kMaxSafeInt64);
    case Json::value_t::number_float:
      return isSafeIntegerDouble(value.get_ref<const Json::number_float_t&>());
    default:
      return false;
  }
}

bool isCount(const Json& value, double min) {
  // The integer test goes first, so numberOf is reached only with a number.
  return isSafeInteger(value) && numberOf(value) >= min;
}

bool isPositiveCount(const Json& value) {
  return isCount(value, 1);
}

bool isFiniteOrNull(const Json& value) {
  return value.is_null() || isFiniteNumber(value);
}

// The sum changes only on success. Adding 0.5 to 2 gives 2.5, which is refused, and the sum stays
// 2, so a caller must look at the result to notice a skipped term.
bool addSafely(double& sum, double term) {
  const double next = sum + term;
  if (!isSafeIntegerDouble(next)) return false;
  sum = next;
  return true;
}

bool isRecord(const Json& value) {
  return value.is_object();
}

// Passes only when the record's keys and the list are the same set, in any order. A list that
// repeats a key therefore matches no record: {"a", "a"} needs two members, and the second cannot
// be named "a".
bool hasExactKeys(const Json& record, KeyList keys) {
  const auto* members = record.get_ptr<const Json::object_t*>();
  if (members == nullptr || members->size() != keys.size()) return false;
  for (const std::string_view key : keys) {
    if (!hasKey(*members, key)) return false;
  }
  // Equal counts alone would let a list that repeats an entry stand in for a foreign key.
  for (const auto& [key, member] : *members) {
    if (!isListedIn(key, keys)) return false;
  }
  return true;
}

bool hasExactKeys(const Json& record, std::initializer_list<std::string_view> keys) {
  return hasExactKeys(record, asKeyList(keys));
}

// Optional keys may be absent, but a key in neither list fails the record. The values are not
// looked at here.
bool hasAllowedKeys(const Json& record, KeyList required, KeyList optional) {
  const auto* members = record.get_ptr<const Json::object_t*>();
  // Keys are unique, so a record larger than both lists together must hold a foreign key; failing
  // here keeps the key-by-key comparisons below bounded by the lists, not by a hostile record.
  if (members == nullptr || members->size() > required.size() + optional.size()) return false;
  for (const std::string_view key : required) {
    if (!hasKey(*members, key)) return false;
  }
  for (const auto& [key, member] : *members) {
    if (!isListedIn(key, required) && !isListedIn(key, optional)) return false;
  }
  return true;
}

bool hasAllowedKeys(const Json& record, std::initializer_list<std::string_view> required,
                    std::initializer_list<std::string_view> optional) {
  return hasAllowedKeys(record, asKeyList(required), asKeyList(optional));
}

bool isDenseArray(const Json& value) {
  return value.is_array();
}

bool isDenseArray(const Json& value, std::size_t length) {
  return value.is_array() && value.size() == length;
}

bool isPair(const Json& value) {
  return isDenseArray(value, 2);
}

bool isDistinct(const Json& array) {
  const auto* elements = array.get_ptr<const Json::array_t*>();
  if (elements == nullptr) return false;
  // Distinctness is defined for strings and numbers only; anything else cannot be vouched for.
  for (const Json& element : *elements) {
    // Both helpers below depend on this having passed for the whole array.
    if (!element.is_string() && !element.is_number()) return false;
  }
  // Both ways give the same answer. Sixteen elements cost at most 120 comparisons; from seventeen
  // on, hashing replaces the pairs.
  return elements->size() <= kPairwiseLimit ? areDistinctPairwise(*elements) : areDistinctHashed(*elements);
}

// An empty array passes. Strings are compared exactly, so "a" and " a" count as two different
// entries.
bool isDistinctNonBlankList(const Json& value) {
  const auto* elements = value.get_ptr<const Json::array_t*>();
  if (elements == nullptr) return false;
  for (const Json& element : *elements) {
    if (!isNonBlank(element)) return false;
  }
  return isDistinct(value);
}

// The bound applies to the length of each element, not to the number of elements.
bool isDistinctBoundedList(const Json& value, std::size_t max) {
  const auto* elements = value.get_ptr<const Json::array_t*>();
  if (elements == nullptr) return false;
  for (const Json& element : *elements) {
    if (!isBoundedText(element, max)) return false;
  }
  return isDistinct(value);
}

// Because every entry is trimmed, two entries cannot differ merely by white space around them.
bool isDistinctTrimmedList(const Json& value) {
  const auto* elements = value.get_ptr<const Json::array_t*>();
  if (elements == nullptr) return false;
  for (const Json& element : *elements) {
    if (!isTrimmedText(element)) return false;
  }
  return isDistinct(value);
}

// Keys are checked as plain text, so they go to isBoundedTextOf directly rather than through a
// Json value. An empty object passes.
bool isCountMap(const Json& value, std::size_t keyBound) {
  const auto* members = value.get_ptr<const Json::object_t*>();
  if (members == nullptr) return false;
  for (const auto& [key, count] : *members) {
    if (!isBoundedTextOf(key, keyBound) || !isCount(count)) return false;
  }
  return true;
}

bool isJsonValue(const Json& value) {
  return isJsonValueAt(value, 0);
}

}  // namespace lumenfall::core
