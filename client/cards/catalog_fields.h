// The fields of a catalogue card record and the values some of them take, shared by the readers of the
// parsed record and of the answer's text, which must agree on every card.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "client/cards/catalog_card.h"

namespace lumenfall::cards::catalog_fields {

inline constexpr std::array<std::string_view, 28> kKnownFields = {"id",
                                                                  "canonicalCardId",
                                                                  "name",
                                                                  "fullName",
                                                                  "cardType",
                                                                  "domains",
                                                                  "tags",
                                                                  "setCode",
                                                                  "cardNumber",
                                                                  "variant",
                                                                  "imageUrl",
                                                                  "energy",
                                                                  "power",
                                                                  "might",
                                                                  "ability",
                                                                  "subtitle",
                                                                  "localizedName",
                                                                  "localizedSubtitle",
                                                                  "allowedZones",
                                                                  "maxCopies",
                                                                  "banned",
                                                                  "available",
                                                                  "availabilityReason",
                                                                  "localizedAbilityRulesText",
                                                                  "localizedAbilityEffectText",
                                                                  "localizedAbilityLanguage",
                                                                  "localizedAbilityStatus",
                                                                  "localizedAbilitySource"};

inline constexpr std::array<std::string_view, 3> kVariants = {"standard", "alternate", "unknown"};
inline constexpr std::array<std::string_view, 2> kAbilityLanguages = {"zh-CN", "en-US"};
inline constexpr std::array<std::string_view, 5> kAbilityStatuses = {
    "official-structured", "official-accessibility-supplemented", "english-fallback", "no-effect", "missing"};

// Where a field sits in kKnownFields; a name that is not there does not compile.
consteval std::size_t place(std::string_view key) {
  for (std::size_t i = 0; i < kKnownFields.size(); ++i) {
    if (kKnownFields[i] == key) return i;
  }
  throw "not a known catalogue field";
}

// The known fields by name, sorted once at compile time, for finding a member's place by binary search.
inline constexpr auto kFieldsByName = [] {
  std::array<std::pair<std::string_view, std::size_t>, kKnownFields.size()> sorted{};
  for (std::size_t i = 0; i < kKnownFields.size(); ++i) {
    std::size_t at = i;
    for (; at > 0 && kKnownFields[i] < sorted[at - 1].first; --at) sorted[at] = sorted[at - 1];
    sorted[at] = {kKnownFields[i], i};
  }
  return sorted;
}();

inline std::optional<std::size_t> placeOf(std::string_view name) {
  const auto found = std::lower_bound(kFieldsByName.begin(), kFieldsByName.end(), name,
                                      [](const auto& entry, std::string_view key) { return entry.first < key; });
  if (found == kFieldsByName.end() || found->first != name) return std::nullopt;
  return found->second;
}

// Whether the provenance's texts pass their checks: an http or https address, the locale "zh-CN" and two
// non-empty times.
bool isValidAbilitySource(const LocalizedAbilitySource& source);

// The provenance of the Chinese rules texts, or nothing when it fails its checks.
std::optional<LocalizedAbilitySource> readAbilitySource(const core::Json& value);

}  // namespace lumenfall::cards::catalog_fields
