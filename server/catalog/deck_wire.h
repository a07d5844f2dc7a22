#pragma once
// Decks as they travel: six zones, each a list of {cardId, quantity} entries.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/json_checks.h"

namespace lumenfall::server {

enum class DeckZone { mainDeck, runes, legend, champion, battlefields, sideboard };

inline constexpr std::array<DeckZone, 6> kDeckZones = {DeckZone::mainDeck, DeckZone::runes,        DeckZone::legend,
                                                       DeckZone::champion, DeckZone::battlefields, DeckZone::sideboard};

std::string_view zoneName(DeckZone zone);
std::string_view zoneLabel(DeckZone zone);
std::optional<DeckZone> zoneFromName(std::string_view name);

struct DeckEntry {
  std::string cardId;
  std::int64_t quantity = 0;
};

struct DeckWire {
  std::array<std::vector<DeckEntry>, 6> zones;

  const std::vector<DeckEntry>& zone(DeckZone z) const { return zones[static_cast<std::size_t>(z)]; }
  std::vector<DeckEntry>& zone(DeckZone z) { return zones[static_cast<std::size_t>(z)]; }
  bool empty() const;
};

// Reads a deck record: keys among the six zones, each an array of exactly {cardId, quantity} with a
// non-empty card id (at most 256 units) that does not repeat in its zone and a quantity that is a safe
// integer of at least 1. A rejection carries a developer-facing reason.
struct DeckWireRead {
  std::optional<DeckWire> deck;
  std::string rejection;
};
DeckWireRead readDeckWire(const Json& value);

// Zone arrays in zone order; zones without entries are left out.
Json deckWireJson(const DeckWire& deck);

}  // namespace lumenfall::server
