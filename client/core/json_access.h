// Read access to parsed JSON that never throws: a missing member or element reads as a value that
// every predicate rejects, so a check written against these helpers can only fail closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/core/value_checks.h"

namespace lumenfall::core {

// Neither null nor any other JSON kind: stands for "not there".
const Json& absent();
// The member `key` of a record; absent() when `record` is not a record or lacks the key.
const Json& member(const Json& record, std::string_view key);
// Element `index` of an array; absent() when `array` is not an array or too short.
const Json& element(const Json& array, std::size_t index);
// The elements of an array; an empty list for anything else.
const Json::array_t& itemsOf(const Json& array);

// The text of a string; empty for anything else.
std::string_view textOf(const Json& value);
bool textEquals(const Json& value, std::string_view text);
// The value of a number of any stored kind; NaN for anything else.
double numberOf(const Json& value);
// The value of a safe integer; 0 for anything else.
std::int64_t countOf(const Json& value);
// A number equal to `wanted` (1, 1.0 and 1e0 all equal 1).
bool numberEquals(const Json& value, double wanted);

}  // namespace lumenfall::core
