// The room service's verdict on a deck: legality, counts and the issues it found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/cards/catalog_error.h"
#include "client/core/value_checks.h"

namespace lumenfall::cards {

using CountList = std::vector<std::pair<std::string, std::int64_t>>;  // in the order received

struct DeckValidationResult {
  bool valid = false;
  bool overflow = false;
  std::int64_t totalCards = 0;
  CountList zoneCounts;
  CountList canonicalCardCounts;
  // Issue records exactly as received (each passed its check): `DeckIssue` and `PrintingIssue`.
  std::vector<core::Json> issues;
  std::vector<core::Json> printingIssues;

  bool operator==(const DeckValidationResult&) const = default;
};

bool isDeckIssue(const core::Json& value);
bool isPrintingIssue(const core::Json& value);
std::optional<DeckValidationResult> readDeckValidationResult(const core::Json& value);
// The answer body of the validation endpoint; its failures are of kind `network`.
Outcome<DeckValidationResult> readDeckValidationText(std::string_view body);

}  // namespace lumenfall::cards
