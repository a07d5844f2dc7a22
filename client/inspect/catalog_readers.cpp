/*
 * Adapts the card catalogue and deck validation parsers to the inspect tool. Each reader passes
 * the raw input text to its parser and turns the result into a verdict, with the parser's error
 * message as the reason for a rejection.
 */
#include "client/inspect/catalog_readers.h"

#include "client/cards/card_catalog.h"
#include "client/cards/deck_validation_result.h"

namespace lumenfall::inspect {

Reader catalogReader() {
  return {"catalog", {}, "", [](std::string_view input, const Options&) {
            const auto catalog = cards::readCardCatalogText(input);
            return catalog.ok() ? Verdict::accepted() : Verdict::rejected(catalog.error().message);
          }};
}

Reader deckValidationReader() {
  return {"deck-validation", {}, "", [](std::string_view input, const Options&) {
            const auto result = cards::readDeckValidationText(input);
            return result.ok() ? Verdict::accepted() : Verdict::rejected(result.error().message);
          }};
}

}  // namespace lumenfall::inspect
