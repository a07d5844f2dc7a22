// The deck builder's card search: the catalogue cards of one zone grouped by card, filtered by a
// free-text query, with each group's copy count and limit; and the add and remove rules on a zone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/cards/deck.h"
#include "client/cards/deck_rules.h"

namespace lumenfall::cards {

// A catalogue card as the builder lists it, with the lower-cased text a query is looked up in.
struct BuilderCard {
  const CatalogCard* card = nullptr;
  std::string title;                    // display title
  std::optional<std::string> imageUrl;  // the deck builder's image address
  // Every searchable field, lower-cased, joined by line feeds; empty until made (see SearchTexts).
  std::string searchText;
};

// When the builder cards get their search texts: at once, or later by fillSearchTexts. A search over
// cards without them makes each one it needs on the spot, so the choice only moves the work: listing
// 5,000 printings need not wait for 5,000 search texts, which no listing reads.
enum class SearchTexts { Now, Later };

// The builder cards of `zone` in catalogue order; `imageAddress` gives each card's address.
std::vector<BuilderCard> builderCards(const std::vector<CatalogCard>& cards, DeckZone zone,
                                      const std::function<std::optional<std::string>(const CatalogCard&)>& imageAddress,
                                      SearchTexts searchTexts = SearchTexts::Now);
// Makes the search texts the cards do not have yet.
void fillSearchTexts(std::vector<BuilderCard>& cards);

struct CardGroup {
  std::string canonicalCardId;
  std::string title;
  std::string subtitle;
  std::optional<std::string> representativeImageUrl;
  std::vector<const BuilderCard*> cards;  // standard, then alternate, then others; by id within each
  std::int64_t quantity = 0;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> remaining;

  // No limit known, or no copy left: adding is refused.
  bool atLimit() const { return !limit || quantity >= *limit; }
  bool full() const { return limit && quantity >= *limit; }
};

// The builder cards grouped by card once, in display order, so that a keystroke only filters: a query
// then costs one text search per group instead of regrouping and sorting the whole zone again.
struct CardGroupIndex {
  struct Entry {
    std::string canonicalCardId;
    std::string title;
    std::string subtitle;
    std::vector<const BuilderCard*> catalogueOrder;  // where the representative image is chosen
    std::vector<const BuilderCard*> displayOrder;    // standard, then alternate, then others; by id within each
  };
  std::vector<Entry> groups;  // by lower-cased title, then by card id
};

// The index of `cards`, which must outlive it.
CardGroupIndex indexCardGroups(const std::vector<BuilderCard>& cards);

// The index's groups kept by `query`, in the index's order.
std::vector<const CardGroupIndex::Entry*> matchingGroups(const CardGroupIndex& index, std::string_view query);
// One group as the builder shows it for `zone`: its copy count, limit and representative art.
CardGroup cardGroup(const CardGroupIndex::Entry& entry, const ZoneMap& zone, const CardLimits& limits);

// The groups of the index kept by `query`, in the index's order.
std::vector<CardGroup> searchGroups(const CardGroupIndex& index, const ZoneMap& zone, const CardLimits& limits,
                                    std::string_view query);
// The same for cards not indexed yet.
std::vector<CardGroup> searchGroups(const std::vector<BuilderCard>& cards, const ZoneMap& zone,
                                    const CardLimits& limits, std::string_view query);

// "{quantity}/-" or "{quantity}/{limit} · 剩余 {remaining}".
std::string groupCountText(const CardGroup& group);

// The zone's {cardId, quantity} pairs in card id order.
std::vector<DeckEntry> zoneEntries(const ZoneMap& zone);
// Sum of the zone's quantities, negatives counted as 0.
std::int64_t selectedCount(const ZoneMap& zone);

// The zone's entries after adding one copy, or none when a rule refuses the add.
std::optional<std::vector<DeckEntry>> addPrinting(const std::vector<BuilderCard>& cards, const ZoneMap& zone,
                                                  const CardLimits& limits, std::string_view cardId);
// The zone's entries after removing one copy; an entry at 1 or below goes.
std::vector<DeckEntry> removePrinting(const ZoneMap& zone, std::string_view cardId);

// The query and the expanded groups of the search panel.
struct DeckBuilderSearch {
  std::string query;
  std::set<std::string, std::less<>> expanded;

  // A non-blank query expands every group it shows; groups expanded before stay expanded.
  void showGroups(const std::vector<const CardGroupIndex::Entry*>& groups);
  void toggle(std::string_view canonicalCardId);
  bool isExpanded(std::string_view canonicalCardId) const { return expanded.count(canonicalCardId) > 0; }
};

bool isBlankQuery(std::string_view query);

}  // namespace lumenfall::cards
