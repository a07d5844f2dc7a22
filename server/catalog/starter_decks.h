#pragma once
// The two starter decks of the deck builder, as rows of canonical cards. The same lists are published
// in starter_decks.json beside this file.
#include <string>
#include <vector>

#include "server/catalog/demo_catalog.h"

namespace lumenfall::server {

struct StarterRow {
  DeckZone zone;
  std::string canonicalCardId;
  int quantity = 0;
};

struct StarterDeck {
  std::string id;
  std::string name;
  std::vector<StarterRow> rows;
};

std::vector<StarterDeck> starterDecks(const DemoCatalog& catalog);

// The published file: each deck in the zone-map form, keyed by canonical card id.
Json starterDecksJson(const DemoCatalog& catalog);

// The printings a client picks for a starter deck: the standard printing of the starter set.
DeckWire starterDeckPrintings(const StarterDeck& deck, const DemoCatalog& catalog);

}  // namespace lumenfall::server
