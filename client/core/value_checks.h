// Shape predicates from which every reader of outside or stored data is built.
//
// Each predicate answers yes or no for a parsed JSON value. None of them converts, trims, repairs,
// copies or throws: a value that fails is rejected by the caller as a whole. String lengths are
// counted in UTF-16 code units of the text (stored as UTF-8), so a character outside the Basic
// Multilingual Plane counts 2 and a Chinese character counts 1.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumenfall::core {

using Json = nlohmann::ordered_json;
using KeyList = std::span<const std::string_view>;

// Text helpers shared by the predicates and by readers that count or trim themselves.
bool isWhiteSpace(char32_t codePoint);
bool isControlCharacter(char32_t codePoint);
// Length of UTF-8 text in UTF-16 code units. Invalid UTF-8 never reaches here from the JSON
// parser; a stray byte counts as one unit.
std::size_t utf16Length(std::string_view utf8);
// Number of Unicode code points in UTF-8 text.
std::size_t codePointCount(std::string_view utf8);
// The text without white space at either end (a view into the same characters).
std::string_view trimWhiteSpace(std::string_view utf8);
bool isTrimmed(std::string_view utf8);

// Strings.
bool isNonBlank(const Json& value);
bool isNonEmptyString(const Json& value);
bool isBoundedText(const Json& value, std::size_t max = 128);
bool isTrimmedText(const Json& value, std::size_t max = 512);
bool isCleanToken(const Json& value, std::size_t max = 128);
bool isChatText(const Json& value);
bool isOneOf(const Json& value, KeyList list);
bool isOneOf(const Json& value, std::initializer_list<std::string_view> list);
bool isNonBlankOneOf(const Json& value, KeyList list);
bool isNonBlankOneOf(const Json& value, std::initializer_list<std::string_view> list);
bool isNullOrOneOf(const Json& value, KeyList list);
bool isNullOrOneOf(const Json& value, std::initializer_list<std::string_view> list);
bool isCalendarDate(const Json& value);

// Numbers. A safe integer is integral and within ±(2^53 − 1), whatever its textual form.
inline constexpr double kMaxSafeInteger = 9007199254740991.0;
bool isSafeInteger(const Json& value);
bool isCount(const Json& value, double min = 0);
bool isPositiveCount(const Json& value);
bool isFiniteOrNull(const Json& value);
// Adds one term to a running sum; false (sum unchanged) when the result would leave the safe range.
bool addSafely(double& sum, double term);

// Records and lists.
bool isRecord(const Json& value);
bool hasExactKeys(const Json& record, KeyList keys);
bool hasExactKeys(const Json& record, std::initializer_list<std::string_view> keys);
bool hasAllowedKeys(const Json& record, KeyList required, KeyList optional = {});
bool hasAllowedKeys(const Json& record, std::initializer_list<std::string_view> required,
                    std::initializer_list<std::string_view> optional = {});
bool isDenseArray(const Json& value);
bool isDenseArray(const Json& value, std::size_t length);
bool isPair(const Json& value);
bool isDistinct(const Json& array);
bool isDistinctNonBlankList(const Json& value);
bool isDistinctBoundedList(const Json& value, std::size_t max = 128);
bool isDistinctTrimmedList(const Json& value);
bool isCountMap(const Json& value, std::size_t keyBound = 64);
// Values of the JSON model nested at most 32 levels (the value itself is level 0), numbers finite.
inline constexpr int kMaxJsonDepth = 32;
bool isJsonValue(const Json& value);

}  // namespace lumenfall::core
