#pragma once
// Deck validation of the practice service: the zone rules and copy limits of the deck builder, plus the
// availability of each printing in the catalogue edition the deck is checked against.
#include "server/catalog/demo_catalog.h"

namespace lumenfall::server {

struct DeckValidation {
  bool valid = false;
  Json result;  // the deck validation record answered to clients
};

bool isAllowedInZone(const DemoCard& card, DeckZone zone);
int perZoneCap(const DemoCard& card, DeckZone zone);
std::string cardTitle(const DemoCard& card);

DeckValidation validateDeck(const DeckWire& deck, const DemoCatalog& catalog, const CatalogEdition& edition);

}  // namespace lumenfall::server
