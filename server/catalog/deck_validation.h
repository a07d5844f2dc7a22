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

// Which rules apply: the whole zone rules a match deck needs, or only the card-level rules (copy limits,
// zones, availability) that the simple demo rooms ask for.
enum class DeckRules { whole, cardsOnly };

DeckValidation validateDeck(const DeckWire& deck, const DemoCatalog& catalog, const CatalogEdition& edition,
                            DeckRules rules = DeckRules::whole);

}  // namespace lumenfall::server
