/*
 * Converts catalogue cards between JSON records and CatalogCard. Reading first sorts a record's
 * members into known places and leftovers, then checks the fields that decide validity; one
 * failure rejects the whole card. Only after that are the localisation fields taken, each dropped
 * on its own if it does not pass, and the leftovers copied aside. Writing puts the leftovers back
 * and follows the reader's rules on which fields may be null and which must be left out, so both
 * directions have to change together.
 */
#include "client/cards/catalog_card.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "client/cards/catalog_fields.h"
#include "client/core/url.h"

namespace lumenfall::cards {
namespace {

using core::Json;

using catalog_fields::kKnownFields;
using catalog_fields::place;

// A card record's members taken in one pass: the known ones by their place, the others kept aside. A
// parsed record keeps its members in a list, so asking it for each field would walk the list each time.
class RecordFields {
 public:
  // Stores pointers into `record` and copies nothing, so the record must outlive this object and
  // stay unchanged while it is used.
  explicit RecordFields(const Json& record) {
    for (auto it = record.begin(); it != record.end(); ++it) {
      const std::string& key = it.key();
      if (const auto found = catalog_fields::placeOf(key)) {
        // If a known key is repeated, the first occurrence counts.
        if (!known_[*found]) known_[*found] = &it.value();
      } else {
        others_.emplace_back(&key, &it.value());
      }
    }
  }

  // Null means the record has no such member; a JSON null comes back as a pointer to a null value.
  // The readers below depend on that difference.
  const Json* operator[](std::size_t place) const { return known_[place]; }
  const std::vector<std::pair<const std::string*, const Json*>>& others() const { return others_; }

 private:
  std::array<const Json*, kKnownFields.size()> known_{};
  std::vector<std::pair<const std::string*, const Json*>> others_;
};

// Refers into the JSON value without copying. get_ref throws on anything but a string, so callers
// check the type first.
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

// The list must be present but may be empty. On a bad element `out` keeps the ones read before it,
// which does no harm as the caller then drops the whole card.
bool readTextList(const RecordFields& record, std::size_t key, std::vector<std::string>& out) {
  const Json* value = record[key];
  if (!value || !value->is_array()) return false;
  for (const auto& element : *value) {
    if (!core::isNonEmptyString(element)) return false;
    out.push_back(text(element));
  }
  return true;
}

// The member must be present: null leaves `out` empty, while a missing key rejects the card.
bool readNumberOrNull(const RecordFields& record, std::size_t key, std::optional<double>& out) {
  const Json* value = record[key];
  if (!value || !core::isFiniteOrNull(*value)) return false;
  if (!value->is_null()) out = value->get<double>();
  return true;
}

// Absent leaves `out` empty, which stays distinct from false. A null is not a boolean and is
// refused.
bool readOptionalBool(const RecordFields& record, std::size_t key, std::optional<bool>& out) {
  const Json* value = record[key];
  if (!value) return true;
  if (!value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

// An absent list leaves `out` unset, while an empty one sets it to an empty vector. An unknown or
// repeated zone name refuses the card. The zones gather in a local vector, so `out` is set only
// when all of them pass.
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

// The localisation fields never decide validity: each one that fails is simply not taken.
void takeLocalizedAbility(const RecordFields& record, CatalogCard& card) {
  // Copies a member only if it passes its check; otherwise the field stays empty and nothing is
  // reported, unlike the readers above.
  const auto takeIf = [&](std::size_t key, std::optional<std::string>& out, auto check) {
    const Json* value = record[key];
    if (value && check(*value)) out = text(*value);
  };
  const auto nonEmpty = [](const Json& v) { return core::isNonEmptyString(v); };
  takeIf(place("localizedAbilityRulesText"), card.localizedAbilityRulesText, nonEmpty);
  takeIf(place("localizedAbilityEffectText"), card.localizedAbilityEffectText, nonEmpty);
  takeIf(place("localizedAbilityLanguage"), card.localizedAbilityLanguage,
         [](const Json& v) { return core::isOneOf(v, catalog_fields::kAbilityLanguages); });
  takeIf(place("localizedAbilityStatus"), card.localizedAbilityStatus,
         [](const Json& v) { return core::isOneOf(v, catalog_fields::kAbilityStatuses); });
  // A source is taken whole or not at all: one bad member leaves the field empty and the card is
  // still accepted.
  if (const Json* source = record[place("localizedAbilitySource")])
    card.localizedAbilitySource = catalog_fields::readAbilitySource(*source);
}

}  // namespace

// Works on the finished struct rather than on JSON, so the rule also applies to a source that was
// not read from a record. The two times only have to be non-empty; their format is not checked.
bool catalog_fields::isValidAbilitySource(const LocalizedAbilitySource& source) {
  const auto url = core::parseUrl(source.url);
  return !source.url.empty() && url && (url->scheme == "http" || url->scheme == "https") && source.locale == "zh-CN" &&
         !source.updatedAt.empty() && !source.syncedAt.empty();
}

std::optional<LocalizedAbilitySource> catalog_fields::readAbilitySource(const Json& value) {
  // The exact key check comes first because indexing a const JSON object with a key it lacks is
  // not allowed. It also refuses a source with additional members.
  if (!core::isRecord(value) || !core::hasExactKeys(value, {"url", "locale", "updatedAt", "syncedAt"})) {
    return std::nullopt;
  }
  for (const char* key : {"url", "locale", "updatedAt", "syncedAt"}) {
    // text() below throws on a value that is not a string, so all four are checked before the
    // struct is built.
    if (!value[key].is_string()) return std::nullopt;
  }
  LocalizedAbilitySource source{text(value["url"]), text(value["locale"]), text(value["updatedAt"]),
                                text(value["syncedAt"])};
  if (!isValidAbilitySource(source)) return std::nullopt;
  return source;
}

// Returns none for anything that is not a complete, well-formed card. `fields` points into
// `value`, so everything kept is copied into the card before returning.
std::optional<CatalogCard> readCatalogCard(const Json& value) {
  if (!core::isRecord(value)) return std::nullopt;
  const RecordFields fields(value);
  CatalogCard card;
  const auto nonEmpty = [](const Json& v) { return core::isNonEmptyString(v); };
  // The chain stops at the first failure and may leave the card half filled; it is a local object
  // and is thrown away then.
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
  if (!variant || !core::isOneOf(*variant, catalog_fields::kVariants)) return std::nullopt;
  card.variant = text(*variant);

  const Json* imageUrl = fields[place("imageUrl")];
  // Three cases: a missing key or an empty string rejects the card, null means there is no image,
  // and a non-empty string is taken as written, without being parsed as an address.
  if (!imageUrl || !(imageUrl->is_null() || core::isNonEmptyString(*imageUrl))) return std::nullopt;
  if (!imageUrl->is_null()) card.imageUrl = text(*imageUrl);

  if (!readNumberOrNull(fields, place("energy"), card.energy) ||
      !readNumberOrNull(fields, place("power"), card.power) || !readNumberOrNull(fields, place("might"), card.might)) {
    return std::nullopt;
  }
  const Json* ability = fields[place("ability")];
  // Must be present, but unlike the required texts above it may be empty, so a card without rules
  // text is still valid.
  if (!ability || !ability->is_string()) return std::nullopt;
  card.ability = text(*ability);

  // These may be left out, but if present they must be valid: a null or empty subtitle rejects the
  // card rather than counting as absent.
  if (!readOptionalText(fields, place("subtitle"), card.subtitle, nonEmpty) ||
      !readOptionalText(fields, place("localizedName"), card.localizedName, nonEmpty) ||
      !readOptionalText(fields, place("localizedSubtitle"), card.localizedSubtitle, nonEmpty) ||
      !readAllowedZones(fields, card.allowedZones)) {
    return std::nullopt;
  }
  // Absent leaves the limit unset. A present value that fails isCount rejects the card, so a bad
  // limit is not mistaken for having none.
  if (const Json* maxCopies = fields[place("maxCopies")]) {
    if (!core::isCount(*maxCopies)) return std::nullopt;
    card.maxCopies = static_cast<std::int64_t>(maxCopies->get<double>());
  }
  if (!readOptionalBool(fields, place("banned"), card.banned) ||
      !readOptionalBool(fields, place("available"), card.available) ||
      !readOptionalText(fields, place("availabilityReason"), card.availabilityReason, nonEmpty)) {
    return std::nullopt;
  }

  // Comes after the last check that can reject the card, since nothing from here on affects
  // validity.
  takeLocalizedAbility(fields, card);
  // Unknown members are kept as they are, so that writing the card back does not lose them.
  for (const auto& [key, member] : fields.others()) card.otherFields[*key] = *member;
  return card;
}

Json catalogCardToJson(const CatalogCard& card) {
  // For fields the reader requires but allows to be null: they are written as null when empty,
  // because leaving the key out would make readCatalogCard refuse the result.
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
  // For fields the reader treats as optional: the key is left out when empty, because a null there
  // would be refused for most of them. A false or a 0 is still written, since only presence is
  // tested.
  const auto putIf = [&json](std::string_view key, const auto& optional) {
    if (optional) json[std::string(key)] = *optional;
  };
  putIf("subtitle", card.subtitle);
  putIf("localizedName", card.localizedName);
  putIf("localizedSubtitle", card.localizedSubtitle);
  // An empty list is written as an empty array, which keeps it apart from a card with no list.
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
    // Writes exactly the four keys that readAbilitySource demands. One more or one fewer here
    // would make the reader drop the source.
    json["localizedAbilitySource"] = {{"url", source->url},
                                      {"locale", source->locale},
                                      {"updatedAt", source->updatedAt},
                                      {"syncedAt", source->syncedAt}};
  }
  // Written last, so a member here would replace a field of the same name above. Cards from
  // readCatalogCard cannot clash, as it puts only unknown keys here.
  for (const auto& [key, member] : card.otherFields.items()) json[key] = member;
  return json;
}

}  // namespace lumenfall::cards
