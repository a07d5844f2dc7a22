/*
 * Loads and saves the edited deck as one versioned JSON record, reading two stored forms but
 * writing only the newer.
 */
#include "client/cards/working_deck.h"

#include "client/core/versioned_record.h"

namespace lumenfall::cards {

using core::Json;

Deck loadWorkingDeck(platform::Storage* storage) {
  Deck deck;
  const auto stored = core::readVersionedRecord(storage, kWorkingDeckKey, {1, 2});
  if (!stored) return deck;
  const Json& record = stored->record;

  if (stored->version == 2) {
    for (const DeckZone zone : kDeckZones) {
      const auto zoneValue = record.find(deckZoneName(zone));
      // All zones are checked before one is read, so a single missing or malformed zone gives an
      // empty deck, never a partial one.
      if (zoneValue == record.end() || !isStrictStoredZone(*zoneValue)) return Deck{};
    }
    for (const DeckZone zone : kDeckZones) deck.zone(zone) = readStoredZone(*record.find(deckZoneName(zone)));
  } else {
    const auto entries = record.find("entries");
    if (entries != record.end() && isStrictStoredZone(*entries))
      deck.zone(DeckZone::MainDeck) = readStoredZone(*entries);
  }
  return deck;
}

bool saveWorkingDeck(platform::Storage* storage, const Deck& deck) {
  if (!storage) return false;
  // Zero quantities mean "absent" and are left out: the reader takes a stored zone only when every
  // quantity in it is at least 1.
  Deck present;
  for (std::size_t z = 0; z < kDeckZoneCount; ++z) {
    for (const auto& [cardId, quantity] : deck.zones[z]) {
      // The filter fills a copy: a card with quantity 0 is absent from the record but stays in the
      // caller's deck.
      if (quantity >= 1 && isSafeQuantity(quantity)) present.zones[z].emplace(cardId, quantity);
    }
  }
  Json record = {{"schemaVersion", 2}};
  const Json zones = deckToJson(present);
  // The zones sit beside schemaVersion at the top level, where loadWorkingDeck looks them up by
  // name.
  for (const auto& [zone, cards] : zones.items()) record[zone] = cards;
  return storage->write(kWorkingDeckKey, record.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace lumenfall::cards
