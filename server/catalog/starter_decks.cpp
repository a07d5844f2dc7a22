/*
 * Defines the two ready-made decks and converts them for clients and for play. The lists name
 * cards by slug, and build() turns these into canonical ids, so a stored deck isn't tied to a
 * printing. From there starterDecksJson writes the decks as maps from canonical id to quantity,
 * while starterDeckPrintings picks a concrete printing for each row and yields a DeckWire.
 */
#include "server/catalog/starter_decks.h"

namespace lumenfall::server {
namespace {

// One line of a deck list before its card is looked up. The slug is a bare pointer, which is fine
// for the string literals used here, as they outlive the call.
struct Row {
  DeckZone zone;
  const char* slug;
  int quantity;
};

StarterDeck build(const DemoCatalog& catalog, std::string id, std::string name, std::initializer_list<Row> rows) {
  StarterDeck deck{std::move(id), std::move(name), {}};
  for (const auto& row : rows) {
    const DemoCard* card = catalog.bySlug(row.slug);
    // A slug the catalogue doesn't know is passed over without a message, so a misspelled one
    // leaves the deck short by that row's quantity.
    if (card) deck.rows.push_back({row.zone, card->canonicalCardId, row.quantity});
  }
  return deck;
}

}  // namespace

// Both lists follow the same plan: one legend, one champion, three battlefields, twelve runes as 6
// + 6, and 39 main deck cards, which with the champion makes 40. Keep these sums when swapping
// cards. Neither deck has a sideboard.
std::vector<StarterDeck> starterDecks(const DemoCatalog& catalog) {
  using Z = DeckZone;
  // Ironclad: Ember and Stone, a wall that burns. Its champion also sits once in the main deck.
  auto ironclad = build(catalog, "ironclad-kvt", "铁甲先锋",
                        {{Z::legend, "vharra", 1},
                         {Z::champion, "brannoc", 1},
                         {Z::battlefields, "smoldering-caldera", 1},
                         {Z::battlefields, "shattered-quarry", 1},
                         {Z::battlefields, "crossroads-bazaar", 1},
                         {Z::runes, "ember-rune", 6},
                         {Z::runes, "stone-rune", 6},
                         {Z::mainDeck, "brannoc", 1},
                         {Z::mainDeck, "cinder-pup", 2},
                         {Z::mainDeck, "forge-apprentice", 2},
                         {Z::mainDeck, "ashen-raider", 3},
                         {Z::mainDeck, "kiln-warden", 2},
                         {Z::mainDeck, "slag-brute", 2},
                         {Z::mainDeck, "ember-drake", 2},
                         {Z::mainDeck, "flare-burst", 2},
                         {Z::mainDeck, "stoke-the-coals", 2},
                         {Z::mainDeck, "anvil-blade", 2},
                         {Z::mainDeck, "pebble-sentry", 2},
                         {Z::mainDeck, "quarry-hauler", 2},
                         {Z::mainDeck, "granite-shieldbearer", 2},
                         {Z::mainDeck, "moss-tortoise", 3},
                         {Z::mainDeck, "cliffside-mason", 2},
                         {Z::mainDeck, "basalt-colossus", 2},
                         {Z::mainDeck, "rockslide", 2},
                         {Z::mainDeck, "bedrock-stance", 2},
                         {Z::mainDeck, "runed-pauldron", 2}});
  // Duelist: Storm and Spark, quick blades with one Crown squire to hold the line.
  auto duelist = build(catalog, "duelist-kvt", "天穹决斗",
                       {{Z::legend, "quillon", 1},
                        {Z::champion, "seline", 1},
                        {Z::battlefields, "thunder-ridge", 1},
                        {Z::battlefields, "starfall-plaza", 1},
                        {Z::battlefields, "misty-ford", 1},
                        {Z::runes, "storm-rune", 6},
                        {Z::runes, "spark-rune", 6},
                        {Z::mainDeck, "seline", 1},
                        {Z::mainDeck, "gale-sprite", 2},
                        {Z::mainDeck, "thunderhead-scout", 2},
                        {Z::mainDeck, "squall-lancer", 2},
                        {Z::mainDeck, "static-adept", 2},
                        {Z::mainDeck, "cyclone-rider", 2},
                        {Z::mainDeck, "tempest-roc", 2},
                        {Z::mainDeck, "forked-bolt", 2},
                        {Z::mainDeck, "tailwind", 2},
                        {Z::mainDeck, "stormglass-charm", 2},
                        {Z::mainDeck, "lantern-wisp", 2},
                        {Z::mainDeck, "starlit-duelist", 2},
                        {Z::mainDeck, "prism-fencer", 2},
                        {Z::mainDeck, "glimmer-trickster", 2},
                        {Z::mainDeck, "radiant-blademaster", 2},
                        {Z::mainDeck, "dawnbreaker-knight", 2},
                        {Z::mainDeck, "sparkstrike", 2},
                        {Z::mainDeck, "flash-of-insight", 2},
                        {Z::mainDeck, "mirror-buckler", 2},
                        {Z::mainDeck, "gilded-squire", 2}});
  return {std::move(ironclad), std::move(duelist)};
}

Json starterDecksJson(const DemoCatalog& catalog) {
  Json decks = Json::array();
  for (const auto& deck : starterDecks(catalog)) {
    Json zones = Json::object();
    // Every zone gets an object up front, so the empty sideboard is sent as {} here, whereas
    // deckWireJson leaves empty zones out.
    for (DeckZone zone : kDeckZones) zones[std::string(zoneName(zone))] = Json::object();
    // Keyed by card within its zone, so Brannoc can be champion and also sit in the main deck. Two
    // rows for one card in the same zone would not add up: the later quantity would replace the
    // earlier.
    for (const auto& row : deck.rows) zones[std::string(zoneName(row.zone))][row.canonicalCardId] = row.quantity;
    decks.push_back({{"id", deck.id}, {"name", deck.name}, {"deck", std::move(zones)}});
  }
  return {{"schemaVersion", 1}, {"setCode", "kvt"}, {"decks", std::move(decks)}};
}

// The step from card identity to printing that a DeckWire needs, since its entries hold printing
// ids. Rows keep their order and quantities.
DeckWire starterDeckPrintings(const StarterDeck& deck, const DemoCatalog& catalog) {
  DeckWire out;
  for (const auto& row : deck.rows) {
    const auto printings = catalog.printingsOf(row.canonicalCardId);
    const DemoCard* chosen = nullptr;
    for (const DemoCard* printing : printings) {
      // Squall Lancer exists as "kvt-021" and "kvt-021a"; the variant test selects the first. The
      // set test keeps preview printings out as well.
      if (printing->setCode == "kvt" && printing->variant == "standard") {
        chosen = printing;
        break;
      }
    }
    // A row without a standard printing in this set is dropped, so the resulting deck can be
    // smaller than the list.
    if (chosen) out.zone(row.zone).push_back({chosen->id, row.quantity});
  }
  return out;
}

}  // namespace lumenfall::server
