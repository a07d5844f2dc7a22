// The two built-in starter decks and how they become printings of a catalogue.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/cards/deck.h"

namespace lumenfall::cards {

inline constexpr std::string_view kStarterSetCode = "kvt";

struct StarterDeckRow {
  DeckZone zone;
  std::string_view canonicalCardId;
  std::int64_t quantity;
};

struct StarterDeck {
  std::string_view id;  // "ironclad-kvt", "duelist-kvt"
  std::span<const StarterDeckRow> rows;
};

// Both decks, in the order they are offered.
std::span<const StarterDeck> starterDecks();
const StarterDeck* findStarterDeck(std::string_view id);

struct StarterDeckResolution {
  // Entries in row order; a zone no row filled stays empty and is left out of `starterDeckToJson`.
  DeckWire deck;
  std::vector<std::string> missing;  // canonical ids without a usable printing, each once
};

// None for an id that names no starter deck.
std::optional<StarterDeckResolution> resolveStarterDeck(std::string_view id, const std::vector<CatalogCard>& cards);
// The zones that received entries, each as [{"cardId", "quantity"}], in zone order.
core::Json starterDeckToJson(const DeckWire& deck);

}  // namespace lumenfall::cards
