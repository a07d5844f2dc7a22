// The deck: six zones of card printings with quantities, in the zone-map form held and stored by the
// client and the entry-list wire form sent to the server; counts and the deck fingerprint.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/value_checks.h"

namespace lumenfall::cards {

// Deck zones, in the order they are always visited, listed and sent.
enum class DeckZone : std::uint8_t { MainDeck, Runes, Legend, Champion, Battlefields, Sideboard };
inline constexpr std::size_t kDeckZoneCount = 6;
inline constexpr std::array<DeckZone, kDeckZoneCount> kDeckZones = {DeckZone::MainDeck,     DeckZone::Runes,
                                                                    DeckZone::Legend,       DeckZone::Champion,
                                                                    DeckZone::Battlefields, DeckZone::Sideboard};

std::string_view deckZoneName(DeckZone zone);   // "mainDeck", "runes", ...
std::string_view deckZoneLabel(DeckZone zone);  // "主卡组", "符文", ...
std::optional<DeckZone> deckZoneByName(std::string_view name);

// Card printing id to quantity. A quantity of 0 counts as absent.
using ZoneMap = std::map<std::string, std::int64_t, std::less<>>;

struct Deck {
  std::array<ZoneMap, kDeckZoneCount> zones;

  ZoneMap& zone(DeckZone z) { return zones[static_cast<std::size_t>(z)]; }
  const ZoneMap& zone(DeckZone z) const { return zones[static_cast<std::size_t>(z)]; }
  bool operator==(const Deck&) const = default;
};

struct DeckEntry {
  std::string cardId;
  std::int64_t quantity = 0;

  bool operator==(const DeckEntry&) const = default;
};

// Zones of entries, each zone sorted by card id.
struct DeckWire {
  std::array<std::vector<DeckEntry>, kDeckZoneCount> zones;

  const std::vector<DeckEntry>& zone(DeckZone z) const { return zones[static_cast<std::size_t>(z)]; }
  bool operator==(const DeckWire&) const = default;
};

bool isSafeQuantity(std::int64_t quantity);  // a safe integer of at least 0

// Entries of quantity at least 1, sorted by card id in the card id order.
DeckWire toDeckWire(const Deck& deck);
// Entries with a non-empty id and a safe quantity of at least 1; a later entry for an id wins.
ZoneMap zoneFromEntries(const std::vector<DeckEntry>& entries);
// The deck with every quantity outside the safe range dropped.
Deck withSafeQuantities(const Deck& deck);

std::int64_t zoneCount(const ZoneMap& zone);
std::int64_t deckTotal(const Deck& deck);
struct ZoneCount {
  DeckZone zone;
  std::int64_t count;
};
std::vector<ZoneCount> zoneCounts(const Deck& deck);

// "{zone}:{cardId}={quantity}" for every card present, zone by zone in card id order, joined by "|".
// Two decks are the same deck exactly when their fingerprints are equal.
std::string deckFingerprint(const Deck& deck);

// {"mainDeck": [{"cardId", "quantity"}], ...}: all six zones in zone order.
core::Json deckWireToJson(const DeckWire& wire);
// {"mainDeck": {"id": quantity}, ...}: all six zones in zone order, as decks are stored.
core::Json deckToJson(const Deck& deck);
// One stored zone: a record of ids to quantities; only non-empty ids with safe quantities of at least
// 1 are kept. Anything that is not a record reads as an empty zone.
ZoneMap readStoredZone(const core::Json& zone);
// Whether a stored zone is a record whose every value is a safe quantity of at least 1.
bool isStrictStoredZone(const core::Json& zone);

}  // namespace lumenfall::cards
