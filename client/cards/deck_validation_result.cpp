/*
 * Turns the validation endpoint's answer text into a `DeckValidationResult`, or into a network
 * failure. The text is parsed, then read field by field, and the first missing or ill-typed field
 * rejects the whole answer, so callers get no partial verdict. Issue records are checked for the
 * fields they need and copied whole, which keeps extra fields.
 */
#include "client/cards/deck_validation_result.h"

namespace lumenfall::cards {
namespace {

using core::Json;

// Null means the key is absent. A key holding JSON null still gives a pointer into `record`, so
// the optional-field checks test it like any other value.
const Json* field(const Json& record, std::string_view key) {
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

bool hasNonEmpty(const Json& record, std::string_view key) {
  const Json* value = field(record, key);
  return value && core::isNonEmptyString(*value);
}

bool isAbsentOrNonEmpty(const Json& record, std::string_view key) {
  const Json* value = field(record, key);
  return !value || core::isNonEmptyString(*value);
}

// No coercion: 1 or "true" is refused, and `out` is left as it was.
bool readBool(const Json& record, std::string_view key, bool& out) {
  const Json* value = field(record, key);
  if (!value || !value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

bool readCounts(const Json& record, std::string_view key, CountList& out) {
  const Json* value = field(record, key);
  if (!value || !core::isRecord(*value)) return false;
  for (const auto& [name, count] : value->items()) {
    if (!core::isCount(count)) return false;
    // Reading through double takes integer and float numbers alike. Entries added before a bad one
    // stay in `out`; the caller then drops the whole result.
    out.emplace_back(name, static_cast<std::int64_t>(count.get<double>()));
  }
  return true;
}

template <typename Check>
bool readIssues(const Json& record, std::string_view key, std::vector<Json>& out, Check check) {
  const Json* value = field(record, key);
  if (!value || !value->is_array()) return false;
  for (const auto& issue : *value) {
    if (!check(issue)) return false;
    out.push_back(issue);
  }
  return true;
}

}  // namespace

bool isDeckIssue(const Json& value) {
  if (!core::isRecord(value) || !hasNonEmpty(value, "code") || !hasNonEmpty(value, "message")) return false;
  if (!isAbsentOrNonEmpty(value, "cardId") || !isAbsentOrNonEmpty(value, "canonicalCardId") ||
      !isAbsentOrNonEmpty(value, "zone")) {
    return false;
  }
  // Optional, and an empty list passes; `[""]` does not, since each zone must be non-empty text.
  if (const Json* zones = field(value, "zones")) {
    if (!zones->is_array()) return false;
    for (const auto& zone : *zones) {
      if (!core::isNonEmptyString(zone)) return false;
    }
  }
  return true;
}

bool isPrintingIssue(const Json& value) {
  return core::isRecord(value) && hasNonEmpty(value, "cardId") && hasNonEmpty(value, "status") &&
         hasNonEmpty(value, "message") && isAbsentOrNonEmpty(value, "canonicalCardId") &&
         isAbsentOrNonEmpty(value, "zone");
}

std::optional<DeckValidationResult> readDeckValidationResult(const Json& value) {
  if (!core::isRecord(value)) return std::nullopt;
  DeckValidationResult result;
  if (!readBool(value, "valid", result.valid) || !readBool(value, "overflow", result.overflow)) return std::nullopt;
  const Json* total = field(value, "totalCards");
  if (!total || !core::isCount(*total)) return std::nullopt;
  result.totalCards = static_cast<std::int64_t>(total->get<double>());
  if (!readCounts(value, "zoneCounts", result.zoneCounts) ||
      !readCounts(value, "canonicalCardCounts", result.canonicalCardCounts) ||
      !readIssues(value, "issues", result.issues, isDeckIssue) ||
      !readIssues(value, "printingIssues", result.printingIssues, isPrintingIssue)) {
    return std::nullopt;
  }
  return result;
}

Outcome<DeckValidationResult> readDeckValidationText(std::string_view body) {
  // The `false` turns off exceptions: malformed text gives a discarded value, tested next.
  const Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return catalogFailure(CatalogErrorKind::Network, kValidationNotJsonMessage);
  auto result = readDeckValidationResult(value);
  if (!result) return catalogFailure(CatalogErrorKind::Network, kValidationInvalidMessage);
  // `*result` is an lvalue, so without the move the counts and issues would be copied.
  return std::move(*result);
}

}  // namespace lumenfall::cards
