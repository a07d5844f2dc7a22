/*
 * Checks a deck text against a catalogue loaded from a second file. The catalogue is found, read
 * and parsed before the deck is touched, and a failure in those steps counts as bad options, so a
 * rejection comes from the deck import itself.
 */
#include "client/inspect/deck_import_reader.h"

#include "client/cards/card_catalog.h"
#include "client/cards/deck_import_export.h"

namespace lumenfall::inspect {

Reader deckImportReader() {
  return {"deck-import", {"catalog"}, "--catalog FILE", [](std::string_view input, const Options& options) {
            const auto path = options.find("catalog");
            if (path == options.end()) return Verdict::badOptions("deck-import needs --catalog FILE");
            const std::optional<std::string> text = readFileText(path->second);
            if (!text) return Verdict::badOptions("cannot read " + path->second);
            // The parsed catalogue has to stay alive through the import call, which receives a
            // pointer to its cards.
            const auto catalog = cards::readCardCatalogText(*text);
            if (!catalog.ok()) return Verdict::badOptions(path->second + " is not an accepted catalogue");
            // Only the reading is checked here: the deck is taken as the page would take it.
            const cards::ImportResult result = cards::importDeckText(
                input, &catalog.value().cards, [](const cards::Deck&, const std::string&) { return true; });
            return result.success ? Verdict::accepted() : Verdict::rejected(result.message);
          }};
}

}  // namespace lumenfall::inspect
