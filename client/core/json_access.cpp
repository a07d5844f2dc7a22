/*
 * Looks up and converts JSON values without throwing on a wrong kind. Lookups hand back references
 * into the given value or to a shared static fallback, so calls can be nested, and a lookup that
 * fails early simply fails through to the last step.
 */
#include "client/core/json_access.h"

#include <cmath>

namespace lumenfall::core {

const Json& absent() {
  static const Json kAbsent(Json::value_t::discarded);
  return kAbsent;
}

// The reference points into `record`, which must outlive it.
const Json& member(const Json& record, std::string_view key) {
  const auto* members = record.get_ptr<const Json::object_t*>();
  if (members == nullptr) return absent();
  for (const auto& [name, value] : *members) {
    if (name == key) return value;
  }
  return absent();
}

const Json& element(const Json& array, std::size_t index) {
  const auto* elements = array.get_ptr<const Json::array_t*>();
  if (elements == nullptr || index >= elements->size()) return absent();
  return (*elements)[index];
}

const Json::array_t& itemsOf(const Json& array) {
  static const Json::array_t kEmpty;
  // get_ptr gives null for another kind, where get_ref would throw.
  const auto* elements = array.get_ptr<const Json::array_t*>();
  return elements != nullptr ? *elements : kEmpty;
}

std::string_view textOf(const Json& value) {
  const auto* text = value.get_ptr<const Json::string_t*>();
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

// The kind check keeps a missing value, whose textOf is empty, from equalling "".
bool textEquals(const Json& value, std::string_view text) {
  return value.is_string() && textOf(value) == text;
}

double numberOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return static_cast<double>(value.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
      return value.get_ref<const Json::number_float_t&>();
    default:
      return std::nan("");
  }
}

std::int64_t countOf(const Json& value) {
  // Runs before the casts below, so they only see values it accepts.
  if (!isSafeInteger(value)) return 0;
  switch (value.type()) {
    case Json::value_t::number_integer:
      return value.get_ref<const Json::number_integer_t&>();
    case Json::value_t::number_unsigned:
      return static_cast<std::int64_t>(value.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
      return static_cast<std::int64_t>(value.get_ref<const Json::number_float_t&>());
    default:
      return 0;
  }
}

// NaN equals nothing, so a value that is no number fails for every `wanted`.
bool numberEquals(const Json& value, double wanted) {
  return numberOf(value) == wanted;
}

}  // namespace lumenfall::core
