// The card catalogue: every printing of every card the room service publishes, checked whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/cards/catalog_error.h"

namespace lumenfall::cards {

struct CardCatalog {
  int schemaVersion = 1;
  std::string dataVersion;
  std::string digest;
  std::vector<CatalogCard> cards;  // in the order received; ids are unique

  bool operator==(const CardCatalog&) const = default;
};

// Catalogues are shared between the deck pages and the match views, and compared by identity to tell
// whether one was replaced.
using CatalogPtr = std::shared_ptr<const CardCatalog>;

// `dataVersion`, a NUL character, `digest`: what identifies one published catalogue.
std::string catalogKey(const CardCatalog& catalog);

// The catalogue when the record passes every check, cards cleaned of failing localisation fields.
std::optional<CardCatalog> readCardCatalog(const core::Json& value);
// The answer body of the catalogue endpoint: `invalid-catalog` with the player's message when it is
// not JSON or not a valid catalogue.
Outcome<CardCatalog> readCardCatalogText(std::string_view body);

// Lookups by printing id and by card identity, each finding the first card in catalogue order.
class CatalogIndex {
 public:
  explicit CatalogIndex(CatalogPtr catalog);
  const CardCatalog* catalog() const { return catalog_.get(); }
  const CatalogCard* byId(std::string_view id) const;
  const CatalogCard* byCanonicalId(std::string_view canonicalCardId) const;

 private:
  CatalogPtr catalog_;
  std::unordered_map<std::string_view, const CatalogCard*> byId_;
  std::unordered_map<std::string_view, const CatalogCard*> byCanonicalId_;
};

}  // namespace lumenfall::cards
