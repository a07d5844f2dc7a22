#include "client/cards/deck_rules.h"

#include <algorithm>
#include <array>

namespace lumenfall::cards {

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` is `lower` in any ASCII letter case, without building the lower-cased copy: the builder
// asks this of every printing in the catalogue at once.
bool isNamed(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

void appendLowerCased(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  std::transform(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(start), lowerAscii);
}

std::string lowerCased(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  appendLowerCased(lower, text);
  return lower;
}

namespace {

// The zones a card without its own list may go in, by its type and tags, in the deck's zone order. At most
// three, held in place: every printing is asked whether it belongs in a zone whenever the builder lists
// one, and a list allocated for each answer made that a few milliseconds of 5,000 printings.
struct ZonesByType {
  std::array<DeckZone, 3> zones{};
  std::size_t count = 0;

  const DeckZone* begin() const { return zones.data(); }
  const DeckZone* end() const { return zones.data() + count; }
};

ZonesByType zonesByType(const CatalogCard& card) {
  const std::string& type = card.cardType;
  if (isNamed(type, "rune")) return {{DeckZone::Runes}, 1};
  if (isNamed(type, "legend")) return {{DeckZone::Legend}, 1};
  if (isNamed(type, "battlefield")) return {{DeckZone::Battlefields}, 1};
  const bool championTag =
      std::any_of(card.tags.begin(), card.tags.end(), [](const std::string& tag) { return isNamed(tag, "champion"); });
  if (isNamed(type, "champion") || championTag)
    return {{DeckZone::MainDeck, DeckZone::Champion, DeckZone::Sideboard}, 3};
  return {{DeckZone::MainDeck, DeckZone::Sideboard}, 2};
}

}  // namespace

std::vector<DeckZone> allowedZones(const CatalogCard& card) {
  if (card.allowedZones) return *card.allowedZones;
  const ZonesByType zones = zonesByType(card);
  return {zones.begin(), zones.end()};
}

bool isAllowedIn(const CatalogCard& card, DeckZone zone) {
  if (card.allowedZones)
    return std::find(card.allowedZones->begin(), card.allowedZones->end(), zone) != card.allowedZones->end();
  const ZonesByType zones = zonesByType(card);
  return std::find(zones.begin(), zones.end(), zone) != zones.end();
}

std::int64_t zoneCopyCap(const CatalogCard& card, DeckZone zone) {
  std::int64_t cap = 3;
  if (zone == DeckZone::Runes) cap = 12;
  if (zone == DeckZone::Battlefields || zone == DeckZone::Legend) cap = 1;
  return card.maxCopies ? std::min(*card.maxCopies, cap) : cap;
}

std::vector<DeckZone> sharingGroup(DeckZone zone) {
  if (zone == DeckZone::MainDeck || zone == DeckZone::Champion || zone == DeckZone::Sideboard) {
    return {DeckZone::MainDeck, DeckZone::Champion, DeckZone::Sideboard};
  }
  return {zone};
}

bool isAddable(const CatalogCard& card) {
  return card.available != false && card.banned != true;
}

CardLimits cardLimits(const std::vector<CatalogCard>& cards, const Deck& deck, DeckZone zone) {
  CardLimits limits;
  limits.reserve(cards.size());
  for (const CatalogCard& card : cards) {
    if (!isAllowedIn(card, zone)) continue;
    std::int64_t& limit = limits.try_emplace(card.canonicalCardId, 0).first->second;
    const std::int64_t cap = zoneCopyCap(card, zone);
    if (isAddable(card) && cap > 0) limit = std::max(limit, cap);
  }
  // The copies the zones sharing the limit hold, by printing: usually few, so they are looked up while
  // walking the catalogue instead of indexing all its printings. Taking a sum at once is taking each
  // count in turn, as no limit goes below zero either way.
  std::unordered_map<std::string_view, std::int64_t> heldElsewhere;
  for (const DeckZone other : sharingGroup(zone)) {
    if (other == zone) continue;
    for (const auto& [cardId, quantity] : deck.zone(other)) {
      if (quantity > 0) heldElsewhere[cardId] += quantity;
    }
  }
  for (const CatalogCard& card : cards) {
    if (heldElsewhere.empty()) break;
    const auto held = heldElsewhere.find(card.id);
    if (held == heldElsewhere.end()) continue;
    const auto limit = limits.find(card.canonicalCardId);
    if (limit != limits.end()) limit->second = std::max<std::int64_t>(0, limit->second - held->second);
    heldElsewhere.erase(held);  // the first printing of an id stands for it
  }
  return limits;
}

std::string displayTitle(const CatalogCard& card) {
  const std::string& name = card.localizedName ? *card.localizedName : card.name;
  std::string subtitle = card.localizedSubtitle ? *card.localizedSubtitle : card.subtitle.value_or("");
  if (name.empty() && subtitle.empty()) return card.fullName;
  if (name.empty()) return subtitle;
  if (subtitle.empty()) return name;
  return name + " · " + subtitle;
}

std::string_view printingLabel(std::string_view variant) {
  if (variant == "standard") return "普通版";
  if (variant == "alternate") return "异画";
  return "未知版本";
}

std::string_view unavailabilityLabel(const CatalogCard& card) {
  const std::string reason = card.availabilityReason.value_or("");
  if (reason == "previewNotReleased") return "未发布";
  if (reason == "banned") return "禁用";
  if (reason == "unavailable") return "不可用";
  return "暂不可用";
}

}  // namespace lumenfall::cards
