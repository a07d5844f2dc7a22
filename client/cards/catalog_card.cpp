#include "client/cards/catalog_card.h"

#include <array>
#include <string_view>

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

bool isKnownField(std::string_view key) {
  for (const auto known : kKnownFields) {
    if (known == key) return true;
  }
  return false;
}

const Json* field(const Json& record, std::string_view key) {
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

const std::string& text(const Json& value) {
  return value.get_ref<const std::string&>();
}

bool readRequiredText(const Json& record, std::string_view key, std::string& out) {
  const Json* value = field(record, key);
  if (!value || !core::isNonEmptyString(*value)) return false;
  out = text(*value);
  return true;
}

// Absent is fine; present must pass `check`.
template <typename Check>
bool readOptionalText(const Json& record, std::string_view key, std::optional<std::string>& out, Check check) {
  const Json* value = field(record, key);
  if (!value) return true;
  if (!check(*value)) return false;
  out = text(*value);
  return true;
}

bool readTextList(const Json& record, std::string_view key, std::vector<std::string>& out) {
  const Json* value = field(record, key);
  if (!value || !value->is_array()) return false;
  for (const auto& element : *value) {
    if (!core::isNonEmptyString(element)) return false;
    out.push_back(text(element));
  }
  return true;
}

bool readNumberOrNull(const Json& record, std::string_view key, std::optional<double>& out) {
  const Json* value = field(record, key);
  if (!value || !core::isFiniteOrNull(*value)) return false;
  if (!value->is_null()) out = value->get<double>();
  return true;
}

bool readOptionalBool(const Json& record, std::string_view key, std::optional<bool>& out) {
  const Json* value = field(record, key);
  if (!value) return true;
  if (!value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

bool readAllowedZones(const Json& record, std::optional<std::vector<DeckZone>>& out) {
  const Json* value = field(record, "allowedZones");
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
void takeLocalizedAbility(const Json& record, CatalogCard& card) {
  const auto takeIf = [&](std::string_view key, std::optional<std::string>& out, auto check) {
    const Json* value = field(record, key);
    if (value && check(*value)) out = text(*value);
  };
  const auto nonEmpty = [](const Json& v) { return core::isNonEmptyString(v); };
  takeIf("localizedAbilityRulesText", card.localizedAbilityRulesText, nonEmpty);
  takeIf("localizedAbilityEffectText", card.localizedAbilityEffectText, nonEmpty);
  takeIf("localizedAbilityLanguage", card.localizedAbilityLanguage, [](const Json& v) {
    return core::isOneOf(v, {"zh-CN", "en-US"});
  });
  takeIf("localizedAbilityStatus", card.localizedAbilityStatus, [](const Json& v) {
    return core::isOneOf(
        v, {"official-structured", "official-accessibility-supplemented", "english-fallback", "no-effect", "missing"});
  });
  if (const Json* source = field(record, "localizedAbilitySource"))
    card.localizedAbilitySource = readAbilitySource(*source);
}

}  // namespace

std::optional<CatalogCard> readCatalogCard(const Json& value) {
  if (!core::isRecord(value)) return std::nullopt;
  CatalogCard card;
  const auto nonEmpty = [](const Json& v) { return core::isNonEmptyString(v); };
  const bool valid =
      readRequiredText(value, "id", card.id) && readRequiredText(value, "canonicalCardId", card.canonicalCardId) &&
      readRequiredText(value, "name", card.name) && readRequiredText(value, "fullName", card.fullName) &&
      readRequiredText(value, "cardType", card.cardType) && readTextList(value, "domains", card.domains) &&
      readTextList(value, "tags", card.tags) && readRequiredText(value, "setCode", card.setCode) &&
      readRequiredText(value, "cardNumber", card.cardNumber);
  if (!valid) return std::nullopt;

  const Json* variant = field(value, "variant");
  if (!variant || !core::isOneOf(*variant, {"standard", "alternate", "unknown"})) return std::nullopt;
  card.variant = text(*variant);

  const Json* imageUrl = field(value, "imageUrl");
  if (!imageUrl || !(imageUrl->is_null() || core::isNonEmptyString(*imageUrl))) return std::nullopt;
  if (!imageUrl->is_null()) card.imageUrl = text(*imageUrl);

  if (!readNumberOrNull(value, "energy", card.energy) || !readNumberOrNull(value, "power", card.power) ||
      !readNumberOrNull(value, "might", card.might)) {
    return std::nullopt;
  }
  const Json* ability = field(value, "ability");
  if (!ability || !ability->is_string()) return std::nullopt;
  card.ability = text(*ability);

  if (!readOptionalText(value, "subtitle", card.subtitle, nonEmpty) ||
      !readOptionalText(value, "localizedName", card.localizedName, nonEmpty) ||
      !readOptionalText(value, "localizedSubtitle", card.localizedSubtitle, nonEmpty) ||
      !readAllowedZones(value, card.allowedZones)) {
    return std::nullopt;
  }
  if (const Json* maxCopies = field(value, "maxCopies")) {
    if (!core::isCount(*maxCopies)) return std::nullopt;
    card.maxCopies = static_cast<std::int64_t>(maxCopies->get<double>());
  }
  if (!readOptionalBool(value, "banned", card.banned) || !readOptionalBool(value, "available", card.available) ||
      !readOptionalText(value, "availabilityReason", card.availabilityReason, nonEmpty)) {
    return std::nullopt;
  }

  takeLocalizedAbility(value, card);
  for (const auto& [key, member] : value.items()) {
    if (!isKnownField(key)) card.otherFields[key] = member;
  }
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
