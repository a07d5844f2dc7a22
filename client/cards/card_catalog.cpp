/*
 * Turns a catalogue answer into a checked CardCatalog and builds lookups over it. Checking is all
 * or nothing: one unreadable card or repeated id rejects the whole catalogue. An accepted
 * catalogue is then shared as a constant, which lets CatalogIndex point into it instead of copying
 * cards.
 */
#include "client/cards/card_catalog.h"

#include <unordered_set>

#include "client/cards/catalog_text_reader.h"

namespace lumenfall::cards {

using core::Json;

std::string catalogKey(const CardCatalog& catalog) {
  std::string key = catalog.dataVersion;
  // Appended as a character, since the literal "\0" would add nothing. The separator keeps "1"
  // with "23" apart from "12" with "3".
  key += '\0';
  key += catalog.digest;
  return key;
}

std::optional<CardCatalog> readCardCatalog(const Json& value) {
  if (!core::isRecord(value)) return std::nullopt;
  const auto version = value.find("schemaVersion");
  if (version == value.end() || !core::isSafeInteger(*version) || version->get<double>() != 1) return std::nullopt;
  const auto dataVersion = value.find("dataVersion");
  const auto digest = value.find("digest");
  const auto cards = value.find("cards");
  if (dataVersion == value.end() || !core::isNonEmptyString(*dataVersion) || digest == value.end() ||
      !core::isNonEmptyString(*digest) || cards == value.end() || !cards->is_array()) {
    return std::nullopt;
  }
  CardCatalog catalog;
  catalog.dataVersion = dataVersion->get<std::string>();
  catalog.digest = digest->get<std::string>();
  catalog.cards.reserve(cards->size());
  std::unordered_set<std::string_view> ids;
  ids.reserve(cards->size());
  for (const auto& element : *cards) {
    auto card = readCatalogCard(element);
    if (!card) return std::nullopt;
    // The id viewed here lives in the parsed record, which outlasts this loop.
    if (!ids.insert(element.find("id")->get_ref<const std::string&>()).second) return std::nullopt;
    catalog.cards.push_back(std::move(*card));
  }
  return catalog;
}

Outcome<CardCatalog> readCardCatalogText(std::string_view body) {
  // A refusal by the direct reader is not final: the body is parsed again below, which also tells
  // broken JSON from an invalid catalogue.
  if (auto catalog = readCardCatalogDirect(body)) return std::move(*catalog);
  const Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return catalogFailure(CatalogErrorKind::InvalidCatalog, kCatalogNotJsonMessage);
  auto catalog = readCardCatalog(value);
  if (!catalog) return catalogFailure(CatalogErrorKind::InvalidCatalog, kCatalogInvalidMessage);
  return std::move(*catalog);
}

// The map keys are views of the cards' own strings and the values point into the cards vector, so
// catalog_ must stay held as long as the maps. emplace ignores a key already present, which is why
// the first printing of a card wins. A null catalogue leaves both maps empty, and lookups then
// return null.
CatalogIndex::CatalogIndex(CatalogPtr catalog) : catalog_(std::move(catalog)) {
  if (!catalog_) return;
  byId_.reserve(catalog_->cards.size());
  for (const auto& card : catalog_->cards) {
    byId_.emplace(card.id, &card);
    byCanonicalId_.emplace(card.canonicalCardId, &card);
  }
}

const CatalogCard* CatalogIndex::byId(std::string_view id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

const CatalogCard* CatalogIndex::byCanonicalId(std::string_view canonicalCardId) const {
  const auto it = byCanonicalId_.find(canonicalCardId);
  return it == byCanonicalId_.end() ? nullptr : it->second;
}

}  // namespace lumenfall::cards
