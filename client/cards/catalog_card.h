// One printing of a card as the catalogue publishes it, and the exact check of its record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/cards/deck.h"
#include "client/core/value_checks.h"

namespace lumenfall::cards {

struct LocalizedAbilitySource {
  std::string url;     // an http(s) address
  std::string locale;  // "zh-CN"
  std::string updatedAt;
  std::string syncedAt;

  bool operator==(const LocalizedAbilitySource&) const = default;
};

struct CatalogCard {
  std::string id;               // the printing id: image id and deck entry id
  std::string canonicalCardId;  // shared by every printing of one card
  std::string name;
  std::string fullName;
  std::string cardType;
  std::vector<std::string> domains;
  std::vector<std::string> tags;
  std::string setCode;
  std::string cardNumber;
  std::string variant;  // "standard", "alternate" or "unknown"
  std::optional<std::string> imageUrl;
  std::optional<double> energy;
  std::optional<double> power;
  std::optional<double> might;
  std::string ability;  // English rules text, may be empty
  std::optional<std::string> subtitle;
  std::optional<std::string> localizedName;
  std::optional<std::string> localizedSubtitle;
  std::optional<std::vector<DeckZone>> allowedZones;
  std::optional<std::int64_t> maxCopies;
  std::optional<bool> banned;
  std::optional<bool> available;
  std::optional<std::string> availabilityReason;
  // The Chinese rules texts and their provenance. A card keeps the ones that pass their checks; a
  // failing one is dropped without making the card invalid.
  std::optional<std::string> localizedAbilityRulesText;
  std::optional<std::string> localizedAbilityEffectText;
  std::optional<std::string> localizedAbilityLanguage;  // "zh-CN" or "en-US"
  std::optional<std::string> localizedAbilityStatus;
  std::optional<LocalizedAbilitySource> localizedAbilitySource;
  // Every other field of the record, unchanged and in the order received.
  core::Json otherFields = core::Json::object();

  bool operator==(const CatalogCard&) const = default;
};

// The card when its record passes every check, with failing localisation fields left out.
std::optional<CatalogCard> readCatalogCard(const core::Json& value);
// The card's record again: the fields it holds, then the other fields.
core::Json catalogCardToJson(const CatalogCard& card);

}  // namespace lumenfall::cards
