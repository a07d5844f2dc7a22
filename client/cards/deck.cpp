/*
 * Converts a deck between its zone maps, the ordered wire lists, JSON and a fingerprint string,
 * and counts its cards. The wire form and the fingerprint share one filter and sort, so neither
 * depends on the map's own order. Quantities outside the accepted range are skipped rather than
 * reported, and zero survives only in the conversions that go by isSafeQuantity.
 */
#include "client/cards/deck.h"

#include <algorithm>

#include "client/cards/card_id_order.h"

namespace lumenfall::cards {
namespace {

// 2^53 - 1: a double holds every whole number up to here exactly, and readStoredZone takes
// quantities through a double.
constexpr std::int64_t kMaxSafeQuantity = 9007199254740991;

// Indexed by the numeric value of DeckZone, so the order must follow the enum. These names are
// also the JSON keys and part of every fingerprint.
constexpr std::array<std::string_view, kDeckZoneCount> kZoneNames = {"mainDeck", "runes",        "legend",
                                                                     "champion", "battlefields", "sideboard"};
constexpr std::array<std::string_view, kDeckZoneCount> kZoneLabels = {"主卡组", "符文", "传说", "英雄", "战场", "备牌"};

// The views point into the keys of `zone`, so the result must not outlive the map or the entries
// it came from.
std::vector<std::pair<std::string_view, std::int64_t>> presentCardsInOrder(const ZoneMap& zone) {
  std::vector<std::pair<std::string_view, std::int64_t>> cards;
  for (const auto& [cardId, quantity] : zone) {
    if (quantity >= 1 && quantity <= kMaxSafeQuantity) cards.emplace_back(cardId, quantity);
  }
  std::sort(cards.begin(), cards.end(),
            [](const auto& a, const auto& b) { return compareCardIds(a.first, b.first) < 0; });
  return cards;
}

}  // namespace

std::string_view deckZoneName(DeckZone zone) {
  return kZoneNames[static_cast<std::size_t>(zone)];
}

std::string_view deckZoneLabel(DeckZone zone) {
  return kZoneLabels[static_cast<std::size_t>(zone)];
}

std::optional<DeckZone> deckZoneByName(std::string_view name) {
  for (const DeckZone zone : kDeckZones) {
    if (deckZoneName(zone) == name) return zone;
  }
  return std::nullopt;
}

bool isSafeQuantity(std::int64_t quantity) {
  return quantity >= 0 && quantity <= kMaxSafeQuantity;
}

DeckWire toDeckWire(const Deck& deck) {
  DeckWire wire;
  for (std::size_t z = 0; z < kDeckZoneCount; ++z) {
    for (const auto& [cardId, quantity] : presentCardsInOrder(deck.zones[z])) {
      wire.zones[z].push_back({std::string(cardId), quantity});
    }
  }
  return wire;
}

// A repeated id keeps its last valid quantity, not the sum: 2 then 3 gives 3, while 2 then 0 gives
// 2 because the zero is skipped.
ZoneMap zoneFromEntries(const std::vector<DeckEntry>& entries) {
  ZoneMap zone;
  for (const auto& entry : entries) {
    if (!entry.cardId.empty() && entry.quantity >= 1 && entry.quantity <= kMaxSafeQuantity) {
      zone.insert_or_assign(entry.cardId, entry.quantity);
    }
  }
  return zone;
}

Deck withSafeQuantities(const Deck& deck) {
  Deck safe;
  for (std::size_t z = 0; z < kDeckZoneCount; ++z) {
    for (const auto& [cardId, quantity] : deck.zones[z]) {
      if (isSafeQuantity(quantity)) safe.zones[z].emplace(cardId, quantity);
    }
  }
  return safe;
}

std::int64_t zoneCount(const ZoneMap& zone) {
  std::int64_t count = 0;
  for (const auto& [cardId, quantity] : zone) {
    // Saturates instead of overflowing; no playable deck comes anywhere near it.
    if (isSafeQuantity(quantity)) count = std::min(count + quantity, kMaxSafeQuantity * 4);
  }
  return count;
}

// Each zone count stops at four times the limit, about 2^55, so adding the zones stays far below
// the 64-bit maximum.
std::int64_t deckTotal(const Deck& deck) {
  std::int64_t total = 0;
  for (const auto& zone : deck.zones) total += zoneCount(zone);
  return total;
}

std::vector<ZoneCount> zoneCounts(const Deck& deck) {
  std::vector<ZoneCount> counts;
  for (const DeckZone zone : kDeckZones) counts.push_back({zone, zoneCount(deck.zone(zone))});
  return counts;
}

// Two of x and one of y in the main deck give "mainDeck:x=2|mainDeck:y=1" when x sorts first. A
// card at zero counts as absent, and an empty deck gives an empty string.
std::string deckFingerprint(const Deck& deck) {
  std::string fingerprint;
  for (const DeckZone zone : kDeckZones) {
    for (const auto& [cardId, quantity] : presentCardsInOrder(deck.zone(zone))) {
      if (!fingerprint.empty()) fingerprint += '|';
      fingerprint += deckZoneName(zone);
      fingerprint += ':';
      fingerprint += cardId;
      fingerprint += '=';
      fingerprint += std::to_string(quantity);
    }
  }
  return fingerprint;
}

// Keeps the order of the wire lists, and writes an empty zone as an empty array so that its key is
// still there.
core::Json deckWireToJson(const DeckWire& wire) {
  core::Json json = core::Json::object();
  for (const DeckZone zone : kDeckZones) {
    core::Json entries = core::Json::array();
    for (const auto& entry : wire.zone(zone)) {
      if (entry.quantity < 1 || entry.quantity > kMaxSafeQuantity) continue;
      entries.push_back({{"cardId", entry.cardId}, {"quantity", entry.quantity}});
    }
    json[std::string(deckZoneName(zone))] = std::move(entries);
  }
  return json;
}

// Unlike the wire form, this keeps cards at quantity zero.
core::Json deckToJson(const Deck& deck) {
  core::Json json = core::Json::object();
  for (const DeckZone zone : kDeckZones) {
    core::Json cards = core::Json::object();
    for (const auto& [cardId, quantity] : deck.zone(zone)) {
      if (isSafeQuantity(quantity)) cards[cardId] = quantity;
    }
    json[std::string(deckZoneName(zone))] = std::move(cards);
  }
  return json;
}

// Lenient: a value that is not a record gives an empty zone, and a bad entry is dropped without
// losing the others.
ZoneMap readStoredZone(const core::Json& zone) {
  ZoneMap cards;
  if (!core::isRecord(zone)) return cards;
  for (const auto& [cardId, quantity] : zone.items()) {
    if (!cardId.empty() && core::isPositiveCount(quantity)) {
      cards.insert_or_assign(cardId, static_cast<std::int64_t>(quantity.get<double>()));
    }
  }
  return cards;
}

// All or nothing, where readStoredZone salvages: one failing quantity refuses the zone, though an
// empty record passes.
bool isStrictStoredZone(const core::Json& zone) {
  if (!core::isRecord(zone)) return false;
  for (const auto& [cardId, quantity] : zone.items()) {
    if (!core::isPositiveCount(quantity)) return false;
  }
  return true;
}

}  // namespace lumenfall::cards
