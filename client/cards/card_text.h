// Card rules text on screen: an allow-list of tags becomes structure, symbol tokens become badges,
// bracketed keywords are highlighted, and every other piece of markup is shown literally. Card text
// only ever reaches the page as text nodes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/ui/node.h"

namespace lumenfall::cards {

inline constexpr std::string_view kCardTextTokensVersion = "lumenfall.card-text-tokens.v1";

struct CardTextToken {
  std::string_view token;  // ":lm_might:"
  std::string_view glyph;
  std::string_view title;  // tooltip and accessible name
  bool circle;             // else square
};

// The token of the map spelled exactly `text`, if any.
std::optional<CardTextToken> findCardTextToken(std::string_view text);

std::vector<ui::Node> renderCardMarkup(std::string_view text);
std::vector<ui::Node> renderCardTextRun(std::string_view text);
// Character references decoded once: decimal, hexadecimal and the six named ones.
std::string decodeCharacterReferences(std::string_view text);

// The card's text section, chosen by its localisation status.
ui::Node cardText(const CatalogCard& card);

}  // namespace lumenfall::cards
