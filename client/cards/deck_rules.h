// Deck-building rules the builder applies before the server validates: which zones a card may go
// into, how many copies a zone allows, how limits are shared between zones, and the texts that name a
// printing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/cards/deck.h"

namespace lumenfall::cards {

std::vector<DeckZone> allowedZones(const CatalogCard& card);
bool isAllowedIn(const CatalogCard& card, DeckZone zone);
// 12 in runes, 1 in battlefields and legend, 3 elsewhere; never above the card's `maxCopies`.
std::int64_t zoneCopyCap(const CatalogCard& card, DeckZone zone);
// The zones whose copies count against one shared limit with `zone` (itself included).
std::vector<DeckZone> sharingGroup(DeckZone zone);
// Neither marked unavailable nor banned.
bool isAddable(const CatalogCard& card);

// Canonical card id to the copies still allowed in `zone`, for every card with a printing allowed there.
using CardLimits = std::unordered_map<std::string, std::int64_t>;
CardLimits cardLimits(const std::vector<CatalogCard>& cards, const Deck& deck, DeckZone zone);

// Localised name and subtitle joined with " · ", else the full name.
std::string displayTitle(const CatalogCard& card);
std::string_view printingLabel(std::string_view variant);       // "普通版", "异画", "未知版本"
std::string_view unavailabilityLabel(const CatalogCard& card);  // "未发布", "禁用", "不可用", "暂不可用"

// ASCII letters lower-cased; other characters have no case in the texts the builder searches.
std::string lowerCased(std::string_view text);
// The same, appended to `out` without a temporary.
void appendLowerCased(std::string& out, std::string_view text);

}  // namespace lumenfall::cards
