/*
 * Holds two fixed deck lists as static rows of canonical card ids and turns one of them into
 * concrete printings from whatever catalogue the caller passes. resolveStarterDeck finds the list
 * by id, asks choosePrinting about each row, and files the answer under the row's zone, or the
 * row's id under the missing ones. starterDeckToJson then writes such a deck out zone by zone. The
 * lists are constant and no result is kept here, so resolving again with another catalogue starts
 * afresh.
 */
#include "client/cards/starter_decks.h"

#include <algorithm>

namespace lumenfall::cards {
namespace {

// The rows name the printings of the practice room service's two starter decks, row by row.
const StarterDeckRow kIroncladRows[] = {
    {DeckZone::MainDeck, "card.hash-31d5d6fefd3f775e4a8d494f5a8b49cbd71e74d59e28b43adc5107a53fe47262", 1},
    {DeckZone::MainDeck, "card.hash-003b7cccbaf5609251c88c0c019c9126a1f50a8755f73ada38c93a7de2206781", 2},
    {DeckZone::MainDeck, "card.hash-32be89e1114c00c2a3b2d39c17d0e189e0bc3c29798c3bba624befbcbada2541", 2},
    {DeckZone::MainDeck, "card.hash-2c1b485de107ef504749c8532c9caf27bbba17a5e179d16fd17ef0dc7cbb8c45", 3},
    {DeckZone::MainDeck, "card.hash-1deec26382d6ff5a29fa9102d82ab1b5b40a4a6616d14fabf68e0ac874b46bee", 2},
    {DeckZone::MainDeck, "card.hash-472eec0d5c13cc76e0ce8d7f6ed29915a8d3ce23d840a6d5e6efe4a361eb41d8", 2},
    {DeckZone::MainDeck, "card.hash-f741de8ee0c310ce6c9f82fb4331e7ff0b0378cbfe121315525fe9de1cab1610", 2},
    {DeckZone::MainDeck, "card.hash-61896635458f0fbfd057926850cca572e56327cdb32dd719c324bc2c86b915b3", 2},
    {DeckZone::MainDeck, "card.hash-39338218ecd908f9d18cf5b5ecd6918e818f9c8f4cf80fff163ef6c91ce03424", 2},
    {DeckZone::MainDeck, "card.hash-dbadd9dca53582d1f5f90fcec0247073093fbe349bf7da43c0f756727161cd04", 2},
    {DeckZone::MainDeck, "card.hash-b0114757a45116e980cb9fa876cb2191c67373c6930f5d4ef2c53b4a1516bc84", 2},
    {DeckZone::MainDeck, "card.hash-0c37d41dd9bdf064acfe7fbda098d561a3f8ca500b21a14a76b11799958da075", 2},
    {DeckZone::MainDeck, "card.hash-9abe15edaaf2d5067215cbdac984c348251281797ba5fdaf862d884358ac6df7", 2},
    {DeckZone::MainDeck, "card.hash-0caf92013425a3dd9f83c8db5f6fe10fe6d2bff318759e4a81d27a1891cddf5e", 3},
    {DeckZone::MainDeck, "card.hash-abe860b315ec04d292cec88d6052a4a4a393d0ab45ddc9636e5e72c6a7aea75a", 2},
    {DeckZone::MainDeck, "card.hash-36d84489c8cb154655dd7eada982cb5855a4511afe4f498c58b00f0b9545cb87", 2},
    {DeckZone::MainDeck, "card.hash-459fcfebe1d6f682fec08cbbe999eecaf1878397f945d6da77cc11b373086cc7", 2},
    {DeckZone::MainDeck, "card.hash-5859794fb3d14e37452506a67acc2fa12a87654064c9d6f277e9f517f3a8c62d", 2},
    {DeckZone::MainDeck, "card.hash-95294896cbe1a202752310c2ea8b61da4fd8bea262dd7ebf7d976d11a3de95ee", 2},
    {DeckZone::Runes, "card.hash-32cb40a65cfb8203f8a18e0bbf681cb0c0295f2bae38fedbfeb3b75cd21ae352", 6},
    {DeckZone::Runes, "card.hash-e7f509ceba63b91bcb80c0f7748fe8a8ffc62e33d36a471a3635465fe1023256", 6},
    {DeckZone::Legend, "card.hash-06095a3d06f6e3ce51b923acf761772fab08e95e98d5181da6c41284e29f8c54", 1},
    {DeckZone::Champion, "card.hash-31d5d6fefd3f775e4a8d494f5a8b49cbd71e74d59e28b43adc5107a53fe47262", 1},
    {DeckZone::Battlefields, "card.hash-d77c68e1bd9ae39d676e99f893a10a9a7122f3c220ee1702bbcf82b9f7df10b8", 1},
    {DeckZone::Battlefields, "card.hash-507b230a80162d59296ace9a452ee34d1a4746ca55bde60332ee0a8c4c08ef92", 1},
    {DeckZone::Battlefields, "card.hash-0d87f85751b7d741900d2ee92d0fdc5397f8ac410a376abf452f353d174bcea8", 1},
};

// Both lists add up alike: 39 cards in the main deck, 1 champion, 12 runes, 1 legend and 3
// battlefields. Here the main deck is 1 single card plus 19 rows of 2. The champion's id stands in
// two rows, once in the main deck and once in its own zone, so the 39 and the 1 are separate
// copies.
const StarterDeckRow kDuelistRows[] = {
    {DeckZone::MainDeck, "card.hash-15c8eac5ea6bd54321431f775918713bb5c2626b982d11f570876c2f47eb492c", 1},
    {DeckZone::MainDeck, "card.hash-69950a030e4343059eba4364d6b32497499a78da63236928b355aff4660126d4", 2},
    {DeckZone::MainDeck, "card.hash-cb913cb6080db5bc3ba8e5a2df29ced2fd6fd54750acb11926cdd4c348cd718d", 2},
    {DeckZone::MainDeck, "card.hash-0fbc869a3d55357ddb9ca892c0176a020fdc9efb5880633b1c627d923c188b45", 2},
    {DeckZone::MainDeck, "card.hash-9d49fc4bcc66ab849dd50b0765cc13dc8efa2e097d3ae1a88a3b2078f70fc198", 2},
    {DeckZone::MainDeck, "card.hash-29bd540b01c44d55c2d978a0770a01aff84598bfcb32ae99e197a72fbf398eb0", 2},
    {DeckZone::MainDeck, "card.hash-26241a62c06edf79dbe650d2b272a825cb71c71ea4482249a7136902717f8321", 2},
    {DeckZone::MainDeck, "card.hash-2b18a129009c22ee09c312e69049a526e0f33f486b219a23b7388e44009cdff8", 2},
    {DeckZone::MainDeck, "card.hash-82872f41e44b0c778df52d78c2cb1592d01631cc141a5d4cda8d0fc72dd9c8de", 2},
    {DeckZone::MainDeck, "card.hash-f687da61dd6cad8cb8d42ffa0fa0f25dd1f5e42033472dbe9ca4af40ac689d72", 2},
    {DeckZone::MainDeck, "card.hash-d03e8a577013db4abbd3b0a61ed71ed67969fe4b1fb8078ee1bb1336fe7b43ea", 2},
    {DeckZone::MainDeck, "card.hash-2c79fde5c8a9eda00a3b6780fcde01716121fc0e914c9ba7c7c37dc23645ef35", 2},
    {DeckZone::MainDeck, "card.hash-8da185915b22c35a70f8a7af2cde3915ce459726d619941329adc9c25b170ac3", 2},
    {DeckZone::MainDeck, "card.hash-8d96e7af1dd790bcdbdfe39945217aaea6b6f4b7d99ac4f67bfdff39d9e67309", 2},
    {DeckZone::MainDeck, "card.hash-9471668c5b47548267ff9a10bda5ffe8bd05cad5b371d4f37dc7920228ce809c", 2},
    {DeckZone::MainDeck, "card.hash-9967e25b0437259f3c81f1dccacd5acdf2dcc5c2c370ed2cde3fb77d34ffa309", 2},
    {DeckZone::MainDeck, "card.hash-017dd4162543f15826290bf802706841f1f0e08bb50f37f761a29859062a1a70", 2},
    {DeckZone::MainDeck, "card.hash-b29a45a920b1518e57bf1992e7c8763fca6815fdf81133e262e7ec37a2633b49", 2},
    {DeckZone::MainDeck, "card.hash-d5507fa53e5a383bfc7b9e8d9ca3ae3b7dde2adb225b9ba5bc65118eb9db3f77", 2},
    {DeckZone::MainDeck, "card.hash-787e5b36690e96abd3decb0a54622f24ed47bf74ba206953a72cfb1ce9da8b08", 2},
    {DeckZone::Runes, "card.hash-1f886a0382a1a51ecd2279dc5ac375c6080c5b0554ca6edcce1462084d7040e8", 6},
    {DeckZone::Runes, "card.hash-05f457d65b35402b303c695a52a8b4808f5d994b735c17bf51a9b6c7da91073e", 6},
    {DeckZone::Legend, "card.hash-42bb03a793946530c3f11689d5678950d827b2e8e4548986dbd5c6682e7bc195", 1},
    {DeckZone::Champion, "card.hash-15c8eac5ea6bd54321431f775918713bb5c2626b982d11f570876c2f47eb492c", 1},
    {DeckZone::Battlefields, "card.hash-e8886caa6f50bf03e618e727954407c2748331cbd0d4f474e41ac4256cc25f54", 1},
    {DeckZone::Battlefields, "card.hash-349534487d1384e090304cae772bc7bfb4c41a4e61e36da61f08b81300fadb4e", 1},
    {DeckZone::Battlefields, "card.hash-7e25f35c0b172ee0947e00c921818146547876300dedda50dd7fb862dbd37456", 1},
};
// The spans view the arrays above and take their length from them, so adding a row there needs no
// count changed here.
const StarterDeck kStarterDecks[] = {
    {"ironclad-kvt", kIroncladRows},
    {"duelist-kvt", kDuelistRows},
};

// The set's own standard printing first, then any standard printing, then whatever printing exists.
const CatalogCard* choosePrinting(std::string_view canonicalCardId, const std::vector<CatalogCard>& cards) {
  // Both are fallbacks remembered while the scan goes on looking for an exact match. They point
  // into `cards`, so the result is valid only while that vector is left unchanged.
  const CatalogCard* standard = nullptr;
  const CatalogCard* first = nullptr;
  for (const CatalogCard& card : cards) {
    // An unavailable printing is passed over even when it is the only one, which makes the card
    // count as missing.
    if (card.canonicalCardId != canonicalCardId || card.available == false) continue;
    if (card.variant == "standard" && card.setCode == kStarterSetCode) return &card;
    // Only the first hit is kept, so catalogue order decides between equally good printings.
    if (!standard && card.variant == "standard") standard = &card;
    if (!first) first = &card;
  }
  // For a catalogue listing a non-standard printing, then a standard one from another set, `first`
  // is the former and `standard` the latter, and the latter wins. Had a standard "kvt" printing
  // followed, the loop would have returned it at once. Null means that no available printing
  // carries the id.
  return standard ? standard : first;
}

}  // namespace

std::span<const StarterDeck> starterDecks() {
  return kStarterDecks;
}

// The match is exact, letter case included. The pointer leads to static data, so it stays valid
// for the whole run.
const StarterDeck* findStarterDeck(std::string_view id) {
  for (const StarterDeck& deck : kStarterDecks) {
    if (deck.id == id) return &deck;
  }
  return nullptr;
}

std::optional<StarterDeckResolution> resolveStarterDeck(std::string_view id, const std::vector<CatalogCard>& cards) {
  const StarterDeck* starter = findStarterDeck(id);
  if (!starter) return std::nullopt;
  StarterDeckResolution resolution;
  for (const StarterDeckRow& row : starter->rows) {
    // Each row scans the catalogue from the start, 26 or 27 scans for a deck, so this belongs in a
    // one-off action and not in a repeated update.
    const CatalogCard* printing = choosePrinting(row.canonicalCardId, cards);
    if (!printing) {
      auto& missing = resolution.missing;
      // The same id can come up in two rows: without a printing for the champion, its main deck
      // row adds the id and its champion row finds it already there. The list is short enough for
      // a linear search.
      if (std::find(missing.begin(), missing.end(), row.canonicalCardId) == missing.end()) {
        missing.emplace_back(row.canonicalCardId);
      }
      continue;
    }
    // The enum's value is the index into `zones`, so the order of DeckZone and the layout of the
    // zones must stay in step. Rows are appended without merging.
    resolution.deck.zones[static_cast<std::size_t>(row.zone)].push_back({printing->id, row.quantity});
  }
  return resolution;
}

core::Json starterDeckToJson(const DeckWire& deck) {
  // Starting from an explicit object makes a deck without entries come out as {} and not as null.
  core::Json json = core::Json::object();
  for (const DeckZone zone : kDeckZones) {
    const std::vector<DeckEntry>& entries = deck.zone(zone);
    if (entries.empty()) continue;
    core::Json list = core::Json::array();
    for (const DeckEntry& entry : entries) list.push_back({{"cardId", entry.cardId}, {"quantity", entry.quantity}});
    json[std::string(deckZoneName(zone))] = std::move(list);
  }
  return json;
}

}  // namespace lumenfall::cards
