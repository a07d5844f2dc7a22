/*
 * Converts decks between client JSON and DeckWire, where each zone's entries sit at the index
 * given by its DeckZone value. Reading checks the record as it goes and stops at the first fault,
 * so a caller gets either a complete deck or a reason, never a partial deck. Writing walks the
 * zones in their declared order. Name lookup in both directions rests on one table, so reading and
 * writing agree on spelling.
 */
#include "server/catalog/deck_wire.h"

#include <unordered_set>

namespace lumenfall::server {

std::string_view zoneName(DeckZone zone) {
  // Indexed by the enum value without a bounds check, so the order here must stay that of
  // DeckZone: battlefields, for one, is 4.
  static constexpr std::array<std::string_view, 6> kNames = {"mainDeck", "runes",        "legend",
                                                             "champion", "battlefields", "sideboard"};
  return kNames[static_cast<std::size_t>(zone)];
}

std::string_view zoneLabel(DeckZone zone) {
  static constexpr std::array<std::string_view, 6> kLabels = {"主卡组", "符文", "传说", "英雄", "战场", "备牌"};
  return kLabels[static_cast<std::size_t>(zone)];
}

std::optional<DeckZone> zoneFromName(std::string_view name) {
  for (DeckZone zone : kDeckZones) {
    if (zoneName(zone) == name) return zone;
  }
  return std::nullopt;
}

bool DeckWire::empty() const {
  for (const auto& entries : zones) {
    if (!entries.empty()) return false;
  }
  return true;
}

DeckWireRead readDeckWire(const Json& value) {
  if (!value.is_object()) return {std::nullopt, "deck must be an object"};
  DeckWire deck;
  for (const auto& [key, entries] : value.items()) {
    const auto zone = zoneFromName(key);
    if (!zone) return {std::nullopt, "deck has an unknown zone '" + key + "'"};
    if (!entries.is_array()) return {std::nullopt, "deck zone '" + key + "' must be an array"};
    // Made anew for each zone: a card may stand in both champion and mainDeck, but only once
    // within either.
    std::unordered_set<std::string> seen;
    for (const auto& entry : entries) {
      // Two keys in all, with both names present, leaves no room for an extra key.
      if (!entry.is_object() || entry.size() != 2 || !entry.contains("cardId") || !entry.contains("quantity")) {
        return {std::nullopt, "deck entries must be exactly {cardId, quantity}"};
      }
      const auto& cardId = entry["cardId"];
      // The type test comes first because get_ref throws on a value that is not a string.
      if (!cardId.is_string() || cardId.get_ref<const std::string&>().empty() || !isBoundedText(cardId, 256)) {
        return {std::nullopt, "deck entry cardId must be a non-blank string of at most 256 units"};
      }
      if (!isCount(entry["quantity"], 1)) {
        return {std::nullopt, "deck entry quantity must be a safe integer of at least 1"};
      }
      const auto& id = cardId.get_ref<const std::string&>();
      if (!seen.insert(id).second) return {std::nullopt, "card '" + id + "' repeats in zone '" + key + "'"};
      deck.zone(*zone).push_back({id, *safeInteger(entry["quantity"])});
    }
  }
  return {std::move(deck), {}};
}

Json deckWireJson(const DeckWire& deck) {
  Json out = Json::object();
  for (DeckZone zone : kDeckZones) {
    const auto& entries = deck.zone(zone);
    if (entries.empty()) continue;
    Json list = Json::array();
    for (const auto& entry : entries) list.push_back({{"cardId", entry.cardId}, {"quantity", entry.quantity}});
    out[std::string(zoneName(zone))] = std::move(list);
  }
  return out;
}

}  // namespace lumenfall::server
