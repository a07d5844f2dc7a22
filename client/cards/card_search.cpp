/*
 * Prepares the deck builder's card lists, searches them and works out deck changes. Printings
 * become BuilderCards, indexCardGroups gathers those by card identity, and a search filters the
 * groups before cardGroup adds the quantities of the current zone. The index does not depend on
 * zone, limits or query, so it can be reused while those change. It points into the BuilderCards,
 * which point into the catalogue's cards, so neither list may be moved or freed while the later
 * ones are in use. addPrinting and removePrinting return a new entry list and leave the zone as it
 * was.
 */
#include "client/cards/card_search.h"

#include <algorithm>
#include <unordered_map>

#include "client/cards/card_id_order.h"
#include "client/core/value_checks.h"

namespace lumenfall::cards {
namespace {

// An optional without a value equals no string, so a card with no status falls back to its plain
// ability text.
bool usesOfficialTexts(const CatalogCard& card) {
  const std::optional<std::string>& status = card.localizedAbilityStatus;
  return status == "official-structured" || status == "official-accessibility-supplemented";
}

// Joins the searchable fields, lower-cased, with a line feed after each one. The line feed stops a
// one-line query from matching across the end of one field and the start of the next. Absent
// fields add just their line feed, so the result is never empty.
std::string searchTextOf(const CatalogCard& card, const std::string& title) {
  std::string text;
  text.reserve(256);
  // Lower-cased in place: thousands of printings are indexed at once, one temporary per field adds up.
  const auto add = [&text](std::string_view field) {
    appendLowerCased(text, field);
    text += '\n';
  };
  add(card.id);
  add(card.canonicalCardId);
  add(card.name);
  add(card.subtitle.value_or(""));
  add(card.fullName);
  add(card.localizedName.value_or(""));
  add(card.localizedSubtitle.value_or(""));
  add(title);
  add(card.cardType);
  for (const std::string& domain : card.domains) add(domain);
  for (const std::string& tag : card.tags) add(tag);
  if (usesOfficialTexts(card)) {
    if (card.localizedAbilityRulesText) add(*card.localizedAbilityRulesText);
    if (card.localizedAbilityEffectText) add(*card.localizedAbilityEffectText);
  } else {
    add(card.ability);
  }
  add(card.setCode);
  add(card.cardNumber);
  return text;
}

// Sort rank of a variant: standard first, alternate second, any other value last.
int variantRank(std::string_view variant) {
  if (variant == "standard") return 0;
  if (variant == "alternate") return 1;
  return 2;
}

// An id the zone does not hold counts as 0. A stored negative quantity is returned as it is, so
// callers that add quantities up clamp it themselves.
std::int64_t quantityIn(const ZoneMap& zone, std::string_view cardId) {
  const auto found = zone.find(cardId);
  return found == zone.end() ? 0 : found->second;
}

}  // namespace

bool isBlankQuery(std::string_view query) {
  return core::trimWhiteSpace(query).empty();
}

// Keeps the catalogue order and leaves out cards not allowed in the zone. The entries hold
// pointers into `cards`, so that vector must outlive them unchanged. Without SearchTexts::Now the
// search texts stay empty until fillSearchTexts makes them.
std::vector<BuilderCard> builderCards(const std::vector<CatalogCard>& cards, DeckZone zone,
                                      const std::function<std::optional<std::string>(const CatalogCard&)>& imageAddress,
                                      SearchTexts searchTexts) {
  std::vector<BuilderCard> result;
  result.reserve(cards.size());
  for (const CatalogCard& card : cards) {
    if (!isAllowedIn(card, zone)) continue;
    BuilderCard entry{&card, displayTitle(card), imageAddress(card), {}};
    if (searchTexts == SearchTexts::Now) entry.searchText = searchTextOf(card, entry.title);
    result.push_back(std::move(entry));
  }
  return result;
}

void fillSearchTexts(std::vector<BuilderCard>& cards) {
  for (BuilderCard& card : cards) {
    // An empty text marks one not made yet, so calling this again does no work twice.
    if (card.searchText.empty()) card.searchText = searchTextOf(*card.card, card.title);
  }
}

CardGroupIndex indexCardGroups(const std::vector<BuilderCard>& cards) {
  std::vector<CardGroupIndex::Entry> groups;
  std::unordered_map<std::string_view, std::size_t> groupIndex;
  groups.reserve(cards.size());
  groupIndex.reserve(cards.size());
  for (const BuilderCard& card : cards) {
    // The value offered is the index the next group will get. When the identity is already known,
    // try_emplace changes nothing and slot leads to the existing group.
    const auto [slot, fresh] = groupIndex.try_emplace(card.card->canonicalCardId, groups.size());
    if (fresh) {
      CardGroupIndex::Entry group;
      // Title and subtitle come from the first printing in catalogue order; later printings only
      // join the list.
      group.canonicalCardId = card.card->canonicalCardId;
      group.title = card.title;
      group.subtitle = card.card->localizedSubtitle ? *card.card->localizedSubtitle : card.card->subtitle.value_or("");
      groups.push_back(std::move(group));
    }
    groups[slot->second].catalogueOrder.push_back(&card);
  }
  for (CardGroupIndex::Entry& group : groups) {
    // Both orders are kept because they serve different ends: catalogue order picks the
    // representative image, display order lists the printings.
    group.displayOrder = group.catalogueOrder;
    if (group.displayOrder.size() < 2) continue;
    std::stable_sort(group.displayOrder.begin(), group.displayOrder.end(),
                     [](const BuilderCard* a, const BuilderCard* b) {
                       const int rankA = variantRank(a->card->variant);
                       const int rankB = variantRank(b->card->variant);
                       if (rankA != rankB) return rankA < rankB;
                       return compareCardIds(a->card->id, b->card->id) < 0;
                     });
  }
  // Titles are lower-cased once here instead of in each comparison. The sort moves small pairs of
  // title and index, and the groups stay in place because the comparison still reads their ids.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) keys.emplace_back(lowerCased(groups[i].title), i);
  std::stable_sort(keys.begin(), keys.end(), [&groups](const auto& a, const auto& b) {
    const int byTitle = compareCardIds(a.first, b.first);
    if (byTitle != 0) return byTitle < 0;
    return compareCardIds(groups[a.second].canonicalCardId, groups[b.second].canonicalCardId) < 0;
  });
  CardGroupIndex index;
  index.groups.reserve(groups.size());
  // Each index occurs once in keys, so no group is moved from twice.
  for (const auto& key : keys) index.groups.push_back(std::move(groups[key.second]));
  return index;
}

// Keeps a whole group when at least one of its printings matches, not only the matching printing.
// A blank query keeps all groups. The pointers returned lead into `index`, which must outlive
// them.
std::vector<const CardGroupIndex::Entry*> matchingGroups(const CardGroupIndex& index, std::string_view query) {
  const std::string needle = lowerCased(core::trimWhiteSpace(query));
  std::vector<const CardGroupIndex::Entry*> kept;
  if (needle.empty()) kept.reserve(index.groups.size());
  for (const CardGroupIndex::Entry& entry : index.groups) {
    const bool matched =
        needle.empty() ||
        std::any_of(entry.catalogueOrder.begin(), entry.catalogueOrder.end(), [&needle](const BuilderCard* card) {
          // A made text is never empty: it has its line feeds.
          if (card->searchText.empty()) {
            // Made for this comparison and thrown away, as the cards are read-only here. Searching
            // works before fillSearchTexts has run, but repeats this cost with each query.
            return searchTextOf(*card->card, card->title).find(needle) != std::string::npos;
          }
          return card->searchText.find(needle) != std::string::npos;
        });
    if (matched) kept.push_back(&entry);
  }
  return kept;
}

CardGroup cardGroup(const CardGroupIndex::Entry& entry, const ZoneMap& zone, const CardLimits& limits) {
  CardGroup group;
  group.canonicalCardId = entry.canonicalCardId;
  group.title = entry.title;
  group.subtitle = entry.subtitle;
  group.cards = entry.displayOrder;
  // The representative is the first printing in catalogue order that is held, else the first with art.
  const BuilderCard* held = nullptr;
  const BuilderCard* any = nullptr;
  for (const BuilderCard* card : entry.catalogueOrder) {
    const std::int64_t quantity = quantityIn(zone, card->card->id);
    // Negative quantities count as 0, so they cannot hide copies held of another printing.
    group.quantity += std::max<std::int64_t>(0, quantity);
    // A printing without art still counts towards the quantity above, but cannot represent the
    // group.
    if (!card->imageUrl) continue;
    if (!held && quantity > 0) held = card;
    if (!any) any = card;
  }
  if (held || any) group.representativeImageUrl = (held ? held : any)->imageUrl;
  // Without a limit, both limit and remaining stay unset, which groupCountText shows as "/-". With
  // limit 3 and 4 copies held, remaining is 0, not -1.
  if (const auto limit = limits.find(group.canonicalCardId); limit != limits.end()) {
    group.limit = limit->second;
    group.remaining = std::max<std::int64_t>(0, limit->second - group.quantity);
  }
  return group;
}

std::vector<CardGroup> searchGroups(const CardGroupIndex& index, const ZoneMap& zone, const CardLimits& limits,
                                    std::string_view query) {
  std::vector<CardGroup> groups;
  for (const CardGroupIndex::Entry* entry : matchingGroups(index, query)) {
    groups.push_back(cardGroup(*entry, zone, limits));
  }
  return groups;
}

std::vector<CardGroup> searchGroups(const std::vector<BuilderCard>& cards, const ZoneMap& zone,
                                    const CardLimits& limits, std::string_view query) {
  // The index lasts only for this statement; the printings listed in the groups belong to `cards`.
  return searchGroups(indexCardGroups(cards), zone, limits, query);
}

// Two copies with a limit of 3 give "2/3 · 剩余 1"; without a limit they give "2/-".
std::string groupCountText(const CardGroup& group) {
  const std::string quantity = std::to_string(group.quantity);
  if (!group.limit) return quantity + "/-";
  return quantity + "/" + std::to_string(*group.limit) + " · 剩余 " + std::to_string(group.remaining.value_or(0));
}

std::vector<DeckEntry> zoneEntries(const ZoneMap& zone) {
  std::vector<DeckEntry> entries;
  for (const auto& [cardId, quantity] : zone) entries.push_back({cardId, quantity});
  // Sorted here so that the result does not depend on the order in which the zone map is walked.
  std::sort(entries.begin(), entries.end(),
            [](const DeckEntry& a, const DeckEntry& b) { return compareCardIds(a.cardId, b.cardId) < 0; });
  return entries;
}

std::int64_t selectedCount(const ZoneMap& zone) {
  std::int64_t total = 0;
  for (const auto& [cardId, quantity] : zone) total += std::max<std::int64_t>(0, quantity);
  return total;
}

// Gives the zone's entries with one more copy, or none when the id is not listed, the card is not
// addable, its identity has no limit or the limit is reached.
std::optional<std::vector<DeckEntry>> addPrinting(const std::vector<BuilderCard>& cards, const ZoneMap& zone,
                                                  const CardLimits& limits, std::string_view cardId) {
  const auto printing =
      std::find_if(cards.begin(), cards.end(), [cardId](const BuilderCard& card) { return card.card->id == cardId; });
  if (printing == cards.end() || !isAddable(*printing->card)) return std::nullopt;
  const std::string& canonical = printing->card->canonicalCardId;
  const auto limit = limits.find(canonical);
  if (limit == limits.end()) return std::nullopt;
  // The limit covers all listed printings of the card together: with a limit of 3, two copies of
  // one printing and one of another make 3, and 3 + 1 is refused.
  std::int64_t held = 0;
  for (const BuilderCard& card : cards) {
    if (card.card->canonicalCardId == canonical) held += std::max<std::int64_t>(0, quantityIn(zone, card.card->id));
  }
  if (held + 1 > limit->second) return std::nullopt;
  std::vector<DeckEntry> entries = zoneEntries(zone);
  const auto entry =
      std::find_if(entries.begin(), entries.end(), [cardId](const DeckEntry& e) { return e.cardId == cardId; });
  if (entry != entries.end()) {
    ++entry->quantity;
  } else {
    // A new printing goes to the end of the list, wherever its id would sort.
    entries.push_back({std::string(cardId), 1});
  }
  return entries;
}

// Takes one copy away: 3 becomes 2, and an entry at 1 or below is left out entirely. An id the
// zone does not hold leaves the entries as they were.
std::vector<DeckEntry> removePrinting(const ZoneMap& zone, std::string_view cardId) {
  std::vector<DeckEntry> entries;
  for (DeckEntry& entry : zoneEntries(zone)) {
    if (entry.cardId == cardId) {
      if (entry.quantity <= 1) continue;
      --entry.quantity;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Opens the groups a search found. It only adds to expanded, so groups opened earlier stay open,
// and a blank query, which matches everything, opens nothing.
void DeckBuilderSearch::showGroups(const std::vector<const CardGroupIndex::Entry*>& groups) {
  if (isBlankQuery(query)) return;
  for (const CardGroupIndex::Entry* group : groups) expanded.insert(group->canonicalCardId);
}

void DeckBuilderSearch::toggle(std::string_view canonicalCardId) {
  const auto found = expanded.find(canonicalCardId);
  if (found != expanded.end()) {
    expanded.erase(found);
  } else {
    expanded.emplace(canonicalCardId);
  }
}

}  // namespace lumenfall::cards
