// Arbitrary bytes, parsed as JSON or taken as raw text, through every value check. Besides not
// crashing, the checks must agree with one another and with simple reference answers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/value_checks.h"

namespace {

using lumenfall::core::Json;
namespace core = lumenfall::core;

// The parser's own nesting is not under test here; deeper inputs are skipped before parsing.
constexpr int kMaxInputNesting = 256;

// A failed check aborts the process, because that is how the fuzzer notices and keeps the input;
// unlike assert, this still works when NDEBUG is defined.
void require(bool holds) {
  if (!holds) std::abort();
}

// Scans the raw bytes once, counting open brackets outside strings. Escapes are tracked so that
// the quote in \" does not end a string and expose brackets that are only text. The 256th open
// bracket passes and the 257th returns true.
bool nestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Both bracket kinds share one counter, so mismatched pairs are left for the parser to
      // refuse. Closers at depth zero are ignored; otherwise a run of them would push the count
      // below zero and hide real nesting that follows.
      if (++depth > kMaxInputNesting) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Accepts values of any type, since the checks must also give consistent answers for non-strings.
// The first part requires stricter checks to imply looser ones; the part after the string test
// compares the text helpers with each other.
void checkText(const Json& value) {
  const bool nonBlank = core::isNonBlank(value);
  if (core::isBoundedText(value, 16)) require(nonBlank && core::isBoundedText(value));
  if (core::isCleanToken(value)) require(core::isTrimmedText(value, 128));
  if (core::isChatText(value)) require(core::isTrimmedText(value, 500));
  if (core::isTrimmedText(value)) require(nonBlank);
  if (nonBlank) require(core::isNonEmptyString(value));
  core::isCalendarDate(value);
  // The lone space among the options requires an exact comparison: blank text still matches when
  // it is listed.
  require(core::isOneOf(value, {"attack", "pass", " "}) ==
          (value.is_string() && (value == "attack" || value == "pass" || value == " ")));
  require(core::isNullOrOneOf(value, {"attack"}) == (value.is_null() || value == "attack"));

  const auto* text = value.get_ptr<const Json::string_t*>();
  if (text == nullptr) return;
  const std::size_t units = core::utf16Length(*text);
  // A code point takes one or two UTF-16 units and at least as many UTF-8 bytes: "é" counts 1
  // point, 1 unit, 2 bytes, and an emoji outside the basic plane 1, 2, 4. The order must hold for
  // malformed bytes too.
  require(units >= core::codePointCount(*text) && units <= text->size());
  const std::string_view trimmed = core::trimWhiteSpace(*text);
  require(core::isTrimmed(trimmed));
  // The trimmed view must lie inside the original string's buffer, so it stays usable only as long
  // as that string does.
  require(trimmed.data() >= text->data() && trimmed.data() + trimmed.size() <= text->data() + text->size());
  require(nonBlank == !trimmed.empty());
}

void checkNumber(const Json& value) {
  if (core::isPositiveCount(value)) require(core::isCount(value));
  if (core::isCount(value)) require(core::isSafeInteger(value) && core::isFiniteOrNull(value));
  if (core::isSafeInteger(value)) {
    double sum = value.get<double>();
    const double before = sum;
    // A refused addition must leave the running sum untouched.
    if (!core::addSafely(sum, value.get<double>())) require(sum == before);
  }
}

// Recomputes distinctness with two sets and compares the answer with isDistinct. Strings and
// numbers are kept apart, so 1 and "1" do not clash.
void checkList(const Json& value) {
  const bool distinct = core::isDistinct(value);
  if (core::isDistinctNonBlankList(value) || core::isDistinctBoundedList(value) || core::isDistinctTrimmedList(value)) {
    require(distinct);
  }
  core::isPair(value);
  const auto* elements = value.get_ptr<const Json::array_t*>();
  if (elements == nullptr) return;
  require(core::isDenseArray(value, elements->size()));

  std::set<std::string_view> strings;
  std::set<double> numbers;  // ordered by value, so 0 and -0 meet as they should
  for (const Json& element : *elements) {
    if (const auto* text = element.get_ptr<const Json::string_t*>()) {
      strings.insert(*text);
    } else if (element.is_number()) {
      numbers.insert(element.get<double>());
    } else {
      // An element that is neither string nor number must make the list not distinct, whatever
      // else it holds, so the size comparison below is skipped.
      require(!distinct);
      return;
    }
  }
  // For [1, 1.0, "1"] the sets hold one string and one number, 2 against 3 elements, so isDistinct
  // must say false.
  require(distinct == (strings.size() + numbers.size() == elements->size()));
}

void checkRecord(const Json& value) {
  core::isCountMap(value);
  core::isCountMap(value, 4);
  const auto* members = value.get_ptr<const Json::object_t*>();
  if (members == nullptr) {
    // A value that is not an object must be refused even with an empty key list, which an empty
    // object would satisfy.
    require(!core::hasExactKeys(value, {}) && !core::hasAllowedKeys(value, {}));
    return;
  }
  std::vector<std::string_view> keys;
  for (const auto& [key, member] : *members) keys.push_back(key);
  require(core::hasExactKeys(value, keys));
  require(core::hasAllowedKeys(value, keys));
  require(core::hasAllowedKeys(value, {}, keys));
  if (!keys.empty()) {
    // With keys a and b this list holds only a. Key b is then unexpected, so both checks must
    // refuse, until the last call passes b as the third argument.
    const core::KeyList allButLast(keys.data(), keys.size() - 1);
    require(!core::hasExactKeys(value, allButLast));
    require(!core::hasAllowedKeys(value, allButLast));
    require(core::hasAllowedKeys(value, allButLast, core::KeyList(&keys.back(), 1)));
  }
}

// Returns the depth of the deepest value reached, as the depth rule of isJsonValue counts it.
int checkEverything(const Json& value, int depth) {
  checkText(value);
  checkNumber(value);
  checkList(value);
  checkRecord(value);
  int deepest = depth;
  if (value.is_array()) {
    for (const Json& element : value) deepest = std::max(deepest, checkEverything(element, depth + 1));
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
      // Keys get the text checks only and add no depth; the member's value is what counts one
      // level deeper.
      checkText(Json(key));
      deepest = std::max(deepest, checkEverything(member, depth + 1));
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Raw bytes exercise the text helpers on malformed UTF-8 the parser would refuse.
  checkText(Json(std::string(input)));

  if (nestsTooDeep(input)) return 0;
  const Json value = Json::parse(input, nullptr, false);
  if (value.is_discarded()) return 0;
  const int deepest = checkEverything(value, 0);
  // The root counts as depth 0, so [[1]] reaches 2. A value exactly at the limit must be accepted
  // and one level more refused.
  require(core::isJsonValue(value) == (deepest <= core::kMaxJsonDepth));
  return 0;
}
