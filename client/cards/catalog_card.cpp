#include "client/cards/catalog_card.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/url.h"

namespace lumenfall::cards {
namespace {

using core::Json;

constexpr std::array<std::string_view, 28> kKnownFields = {"id",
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

// Where a field sits in kKnownFields, for the reads below; a name that is not there does not compile.
consteval std::size_t place(std::string_view key) {
  for (std::size_t i = 0; i < kKnownFields.size(); ++i) {
    if (kKnownFields[i] == key) return i;
  }
  throw "not a known catalogue field";
}

// The known fields by name, sorted once at compile time, for finding a member's place by binary search.
constexpr auto kFieldsByName = [] {
  std::array<std::pair<std::string_view, std::size_t>, kKnownFields.size()> sorted{};
  for (std::size_t i = 0; i < kKnownFields.size(); ++i) {
    std::size_t at = i;
    for (; at > 0 && kKnownFields[i] < sorted[at - 1].first; --at) sorted[at] = sorted[at - 1];
    sorted[at] = {kKnownFields[i], i};
  }
  return sorted;
}();

// A card record's members taken in one pass: the known ones by their place, the others kept aside. A
// parsed record keeps its members in a list, so asking it for each field would walk the list each time.
class RecordFields {
 public:
  explicit RecordFields(const Json& record) {
    for (auto it = record.begin(); it != record.end(); ++it) {
      const std::string& key = it.key();
      const auto found = std::lower_bound(kFieldsByName.begin(), kFieldsByName.end(), std::string_view(key),
                                          [](const auto& entry, std::string_view name) { return entry.first < name; });
      if (found != kFieldsByName.end() && found->first == key) {
        if (!known_[found->second]) known_[found->second] = &it.value();
      } else {
        others_.emplace_back(&key, &it.value());
      }
    }
  }

  const Json* operator[](std::size_t place) const { return known_[place]; }
  const std::vector<std::pair<const std::string*, const Json*>>& others() const { return others_; }

 private:
  std::array<const Json*, kKnownFields.size()> known_{};
  std::vector<std::pair<const std::string*, const Json*>> others_;
};

const std::string& text(const Json& value) {
  return value.get_ref<const std::string&>();
}

bool readRequiredText(const RecordFields& record, std::size_t key, std::string& out) {
  const Json* value = record[key];
  if (!value || !core::isNonEmptyString(*value)) return false;
  out = text(*value);
  return true;
}

// Absent is fine; present must pass `check`.
template <typename Check>
bool readOptionalText(const RecordFields& record, std::size_t key, std::optional<std::string>& out, Check check) {
  const Json* value = record[key];
  if (!value) return true;
  if (!check(*value)) return false;
  out = text(*value);
  return true;
}

bool readTextList(const RecordFields& record, std::size_t key, std::vector<std::string>& out) {
  const Json* value = record[key];
  if (!value || !value->is_array()) return false;
  for (const auto& element : *value) {
    if (!core::isNonEmptyString(element)) return false;
    out.push_back(text(element));
  }
  return true;
}

bool readNumberOrNull(const RecordFields& record, std::size_t key, std::optional<double>& out) {
  const Json* value = record[key];
  if (!value || !core::isFiniteOrNull(*value)) return false;
  if (!value->is_null()) out = value->get<double>();
  return true;
}

bool readOptionalBool(const RecordFields& record, std::size_t key, std::optional<bool>& out) {
  const Json* value = record[key];
  if (!value) return true;
  if (!value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

bool readAllowedZones(const RecordFields& record, std::optional<std::vector<DeckZone>>& out) {
  const Json* value = record[place("allowedZones")];
  if (!value) return true;
  if (!value->is_array()) return false;
  std::vector<DeckZone> zones;
  for (const auto& element : *value) {
    if (!element.is_string()) return false;
    const auto zone = deckZoneByName(text(element));
    if (!zone) return false;
    for (const DeckZone seen : zones) {
      if (seen == *zone) return false;
    }
    zones.push_back(*zone);
  }
  out = std::move(zones);
  return true;
}

bool isHttpAddress(const Json& value) {
  if (!core::isNonEmptyString(value)) return false;
  const auto url = core::parseUrl(text(value));
  return url && (url->scheme == "http" || url->scheme == "https");
}

std::optional<LocalizedAbilitySource> readAbilitySource(const Json& value) {
  if (!core::isRecord(value) || !core::hasExactKeys(value, {"url", "locale", "updatedAt", "syncedAt"})) {
    return std::nullopt;
  }
  if (!isHttpAddress(value["url"]) || value["locale"] != "zh-CN" || !core::isNonEmptyString(value["updatedAt"]) ||
      !core::isNonEmptyString(value["syncedAt"])) {
    return std::nullopt;
  }
  return LocalizedAbilitySource{text(value["url"]), "zh-CN", text(value["updatedAt"]), text(value["syncedAt"])};
}

// The localisation fields never decide validity: each one that fails is simply not taken.
void takeLocalizedAbility(const RecordFields& record, CatalogCard& card) {
  const auto takeIf = [&](std::size_t key, std::optional<std::string>& out, auto check) {
    const Json* value = record[key];
    if (value && check(*value)) out = text(*value);
  };
  const auto nonEmpty = [](const Json& v) { return core::isNonEmptyString(v); };
  takeIf(place("localizedAbilityRulesText"), card.localizedAbilityRulesText, nonEmpty);
  takeIf(place("localizedAbilityEffectText"), card.localizedAbilityEffectText, nonEmpty);
  takeIf(place("localizedAbilityLanguage"), card.localizedAbilityLanguage, [](const Json& v) {
    return core::isOneOf(v, {"zh-CN", "en-US"});
  });
  takeIf(place("localizedAbilityStatus"), card.localizedAbilityStatus, [](const Json& v) {
    return core::isOneOf(
        v, {"official-structured", "official-accessibility-supplemented", "english-fallback", "no-effect", "missing"});
  });
  if (const Json* source = record[place("localizedAbilitySource")])
    card.localizedAbilitySource = readAbilitySource(*source);
}

}  // namespace

std::optional<CatalogCard> readCatalogCard(const Json& value) {
  if (!core::isRecord(value)) return std::nullopt;
  const RecordFields fields(value);
  CatalogCard card;
  const auto nonEmpty = [](const Json& v) { return core::isNonEmptyString(v); };
  const bool valid = readRequiredText(fields, place("id"), card.id) &&
                     readRequiredText(fields, place("canonicalCardId"), card.canonicalCardId) &&
                     readRequiredText(fields, place("name"), card.name) &&
                     readRequiredText(fields, place("fullName"), card.fullName) &&
                     readRequiredText(fields, place("cardType"), card.cardType) &&
                     readTextList(fields, place("domains"), card.domains) &&
                     readTextList(fields, place("tags"), card.tags) &&
                     readRequiredText(fields, place("setCode"), card.setCode) &&
                     readRequiredText(fields, place("cardNumber"), card.cardNumber);
  if (!valid) return std::nullopt;

  const Json* variant = fields[place("variant")];
  if (!variant || !core::isOneOf(*variant, {"standard", "alternate", "unknown"})) return std::nullopt;
  card.variant = text(*variant);

  const Json* imageUrl = fields[place("imageUrl")];
  if (!imageUrl || !(imageUrl->is_null() || core::isNonEmptyString(*imageUrl))) return std::nullopt;
  if (!imageUrl->is_null()) card.imageUrl = text(*imageUrl);

  if (!readNumberOrNull(fields, place("energy"), card.energy) ||
      !readNumberOrNull(fields, place("power"), card.power) || !readNumberOrNull(fields, place("might"), card.might)) {
    return std::nullopt;
  }
  const Json* ability = fields[place("ability")];
  if (!ability || !ability->is_string()) return std::nullopt;
  card.ability = text(*ability);

  if (!readOptionalText(fields, place("subtitle"), card.subtitle, nonEmpty) ||
      !readOptionalText(fields, place("localizedName"), card.localizedName, nonEmpty) ||
      !readOptionalText(fields, place("localizedSubtitle"), card.localizedSubtitle, nonEmpty) ||
      !readAllowedZones(fields, card.allowedZones)) {
    return std::nullopt;
  }
  if (const Json* maxCopies = fields[place("maxCopies")]) {
    if (!core::isCount(*maxCopies)) return std::nullopt;
    card.maxCopies = static_cast<std::int64_t>(maxCopies->get<double>());
  }
  if (!readOptionalBool(fields, place("banned"), card.banned) ||
      !readOptionalBool(fields, place("available"), card.available) ||
      !readOptionalText(fields, place("availabilityReason"), card.availabilityReason, nonEmpty)) {
    return std::nullopt;
  }

  takeLocalizedAbility(fields, card);
  for (const auto& [key, member] : fields.others()) card.otherFields[*key] = *member;
  return card;
}

Json catalogCardToJson(const CatalogCard& card) {
  const auto orNull = [](const auto& optional) { return optional ? Json(*optional) : Json(nullptr); };
  Json json = {{"id", card.id},
               {"canonicalCardId", card.canonicalCardId},
               {"name", card.name},
               {"fullName", card.fullName},
               {"cardType", card.cardType},
               {"domains", card.domains},
               {"tags", card.tags},
               {"setCode", card.setCode},
               {"cardNumber", card.cardNumber},
               {"variant", card.variant},
               {"imageUrl", orNull(card.imageUrl)},
               {"energy", orNull(card.energy)},
               {"power", orNull(card.power)},
               {"might", orNull(card.might)},
               {"ability", card.ability}};
  const auto putIf = [&json](std::string_view key, const auto& optional) {
    if (optional) json[std::string(key)] = *optional;
  };
  putIf("subtitle", card.subtitle);
  putIf("localizedName", card.localizedName);
  putIf("localizedSubtitle", card.localizedSubtitle);
  if (card.allowedZones) {
    Json zones = Json::array();
    for (const DeckZone zone : *card.allowedZones) zones.push_back(deckZoneName(zone));
    json["allowedZones"] = std::move(zones);
  }
  putIf("maxCopies", card.maxCopies);
  putIf("banned", card.banned);
  putIf("available", card.available);
  putIf("availabilityReason", card.availabilityReason);
  putIf("localizedAbilityRulesText", card.localizedAbilityRulesText);
  putIf("localizedAbilityEffectText", card.localizedAbilityEffectText);
  putIf("localizedAbilityLanguage", card.localizedAbilityLanguage);
  putIf("localizedAbilityStatus", card.localizedAbilityStatus);
  if (const auto& source = card.localizedAbilitySource) {
    json["localizedAbilitySource"] = {{"url", source->url},
                                      {"locale", source->locale},
                                      {"updatedAt", source->updatedAt},
                                      {"syncedAt", source->syncedAt}};
  }
  for (const auto& [key, member] : card.otherFields.items()) json[key] = member;
  return json;
}

}  // namespace lumenfall::cards
