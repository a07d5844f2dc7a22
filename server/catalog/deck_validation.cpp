/*
 * Checks a deck against the catalog and one edition, and builds the JSON verdict. A first pass
 * over the zones adds up quantities and reports each entry's own problems; a second pass over the
 * cards, grouped by canonical id, applies the copy limits; zone sizes come last and only under the
 * `whole` rules. Misplaced cards and broken limits land in `issues`, unavailable printings in
 * `printingIssues`, and either list makes the deck invalid. A sum that would leave the safe range
 * sets `overflow`, which also makes it invalid.
 */
#include "server/catalog/deck_validation.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace lumenfall::server {
namespace {

// The cast to unsigned char is needed because `tolower` is undefined for negative values, which
// bytes of non-ASCII text can be.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Copies in these three zones count together against one limit; the other zones are each limited
// alone.
bool inSharedGroup(DeckZone zone) {
  return zone == DeckZone::mainDeck || zone == DeckZone::champion || zone == DeckZone::sideboard;
}

// A card the edition does not list counts as available, but a ban overrides whatever the edition
// says.
bool isAddable(const DemoCard& card, const CatalogEdition& edition) {
  const auto it = edition.availability.find(card.id);
  return !card.banned && (it == edition.availability.end() || it->second.available);
}

std::string unavailableMessage(const DemoCard& card, const std::string& reason) {
  if (reason == "banned") return "「" + cardTitle(card) + "」已被禁用。";
  if (reason == "previewNotReleased") return "「" + cardTitle(card) + "」尚未发布。";
  return "「" + cardTitle(card) + "」当前不可用。";
}

// Sums one term at a time so that a partial sum leaving the safe range is noticed.
bool addSafely(std::int64_t& sum, std::int64_t term) {
  // Compares the term with the room left instead of adding first. On failure `sum` keeps its old
  // value, so callers must record the overflow themselves.
  if (term > kMaxSafeInteger - sum) return false;
  sum += term;
  return true;
}

// Both bounds are inclusive.
struct ZoneSize {
  DeckZone zone;
  std::int64_t min;
  std::int64_t max;
};

// The main deck has no real upper limit, so its maximum is the largest count the sums can reach.
constexpr std::array<ZoneSize, 6> kZoneSizes = {{{DeckZone::mainDeck, 39, kMaxSafeInteger},
                                                 {DeckZone::runes, 12, 12},
                                                 {DeckZone::legend, 1, 1},
                                                 {DeckZone::champion, 1, 1},
                                                 {DeckZone::battlefields, 3, 3},
                                                 {DeckZone::sideboard, 0, 8}}};

// Expects a count outside the rule's range. Equal bounds are tested first, so 11 or 13 runes both
// read as "exactly 12" rather than as a minimum or maximum.
std::string zoneSizeMessage(const ZoneSize& rule, std::int64_t count) {
  const std::string zone(zoneLabel(rule.zone));
  const std::string now = "（当前 " + std::to_string(count) + " 张）。";
  if (rule.min == rule.max) return zone + "需要正好 " + std::to_string(rule.min) + " 张" + now;
  if (count < rule.min) return zone + "至少需要 " + std::to_string(rule.min) + " 张" + now;
  return zone + "最多 " + std::to_string(rule.max) + " 张" + now;
}

}  // namespace

// An explicit zone list on the card decides alone; type and tags matter only when that list is
// empty.
bool isAllowedInZone(const DemoCard& card, DeckZone zone) {
  if (!card.allowedZones.empty()) {
    return std::find(card.allowedZones.begin(), card.allowedZones.end(), zoneName(zone)) != card.allowedZones.end();
  }
  const std::string type = lower(card.cardType);
  bool championTag = false;
  for (const auto& tag : card.tags) championTag = championTag || lower(tag) == "champion";
  // These three types are settled before the champion tag is looked at, so a legend tagged as
  // champion still fits the legend zone only.
  if (type == "rune") return zone == DeckZone::runes;
  if (type == "legend") return zone == DeckZone::legend;
  if (type == "battlefield") return zone == DeckZone::battlefields;
  if (type == "champion" || championTag) {
    return zone == DeckZone::mainDeck || zone == DeckZone::champion || zone == DeckZone::sideboard;
  }
  return zone == DeckZone::mainDeck || zone == DeckZone::sideboard;
}

// A card's own `maxCopies` can lower the zone's cap but never raise it: in the main deck 1 gives
// 1, while 5 still gives 3.
int perZoneCap(const DemoCard& card, DeckZone zone) {
  int cap = 3;
  if (zone == DeckZone::runes) cap = 12;
  if (zone == DeckZone::battlefields || zone == DeckZone::legend) cap = 1;
  return card.maxCopies ? std::min(cap, *card.maxCopies) : cap;
}

std::string cardTitle(const DemoCard& card) {
  return card.localizedSubtitle.empty() ? card.localizedName : card.localizedName + " · " + card.localizedSubtitle;
}

// Problems are collected rather than stopping at the first, so one call reports them together.
DeckValidation validateDeck(const DeckWire& deck, const DemoCatalog& catalog, const CatalogEdition& edition,
                            DeckRules rules) {
  Json issues = Json::array();
  Json printingIssues = Json::array();
  bool overflow = false;
  std::int64_t total = 0;
  Json zoneCounts = Json::object();
  std::map<std::string, std::int64_t> canonicalCounts;
  // Quantities per canonical card and zone, for the copy limits.
  std::map<std::string, std::array<std::int64_t, 6>> held;

  for (DeckZone zone : kDeckZones) {
    std::int64_t zoneTotal = 0;
    for (const auto& entry : deck.zone(zone)) {
      // Added before the catalog lookup, so unknown cards still count towards the zone and deck
      // totals, though not towards any canonical card.
      if (!addSafely(zoneTotal, entry.quantity)) overflow = true;
      const DemoCard* card = catalog.find(entry.cardId);
      if (!card) {
        issues.push_back({{"code", "unknown-card"},
                          {"message", "卡牌 " + entry.cardId + " 不在卡牌目录中。"},
                          {"cardId", entry.cardId},
                          {"zone", zoneName(zone)}});
        continue;
      }
      // Different printings of a card share one row here. The zone's enum value is the index, so
      // `DeckZone` values must stay within 0 to 5.
      auto& counts = held[card->canonicalCardId];
      if (!addSafely(counts[static_cast<std::size_t>(zone)], entry.quantity)) overflow = true;
      if (!addSafely(canonicalCounts[card->canonicalCardId], entry.quantity)) overflow = true;
      // No `continue` follows, so an entry that is both misplaced and unavailable is reported in
      // both lists.
      if (!isAllowedInZone(*card, zone)) {
        issues.push_back({{"code", "zone-not-allowed"},
                          {"message", "「" + cardTitle(*card) + "」不能放入" + std::string(zoneLabel(zone)) + "。"},
                          {"cardId", card->id},
                          {"canonicalCardId", card->canonicalCardId},
                          {"zone", zoneName(zone)}});
      }
      if (!isAddable(*card, edition)) {
        const auto it = edition.availability.find(card->id);
        const std::string status =
            card->banned ? "banned" : (it != edition.availability.end() ? it->second.reason : "unavailable");
        printingIssues.push_back({{"cardId", card->id},
                                  {"status", status},
                                  {"message", unavailableMessage(*card, status)},
                                  {"canonicalCardId", card->canonicalCardId},
                                  {"zone", zoneName(zone)}});
      }
    }
    zoneCounts[std::string(zoneName(zone))] = zoneTotal;
    if (!addSafely(total, zoneTotal)) overflow = true;
  }

  // The overflow test matters because a rejected quantity is not added: a deck whose only entry is
  // too large also has a total of 0 but is not empty.
  if (total == 0 && !overflow) {
    issues.push_back({{"code", "empty-deck"}, {"message", "卡组为空，请先添加卡牌。"}});
  }

  for (const auto& [canonical, counts] : held) {
    // The id came from a card found in the catalog; `front()` relies on at least one printing
    // being returned for it.
    const auto printings = catalog.printingsOf(canonical);
    const DemoCard& first = *printings.front();
    std::int64_t sharedTotal = 0;
    Json sharedZones = Json::array();
    for (DeckZone zone : kDeckZones) {
      if (inSharedGroup(zone) && counts[static_cast<std::size_t>(zone)] > 0) {
        // The result can be ignored: with non-negative quantities, a sum too large here has
        // already set `overflow` through `canonicalCounts`.
        addSafely(sharedTotal, counts[static_cast<std::size_t>(zone)]);
        sharedZones.push_back(zoneName(zone));
      }
    }
    bool sharedReported = false;
    for (DeckZone zone : kDeckZones) {
      const std::int64_t quantity = counts[static_cast<std::size_t>(zone)];
      if (quantity == 0) continue;
      // The most generous printing sets the limit. If one printing allows 1 copy in the main deck
      // and another allows 3, the card may have 3, provided both are addable.
      int base = 0;
      for (const DemoCard* printing : printings) {
        if (isAllowedInZone(*printing, zone) && isAddable(*printing, edition)) {
          base = std::max(base, perZoneCap(*printing, zone));
        }
      }
      // A card with no addable printing for the zone is already reported above.
      if (base == 0) continue;
      if (inSharedGroup(zone)) {
        // Two copies in the main deck and two in the sideboard make 4, over a limit of 3, though
        // neither zone exceeds it alone. The flag keeps the second zone from repeating the issue,
        // which already names both.
        if (sharedTotal > base && !sharedReported) {
          sharedReported = true;
          issues.push_back({{"code", "copy-limit"},
                            {"message", "「" + cardTitle(first) + "」在主卡组、英雄与备牌中合计最多 " +
                                            std::to_string(base) + " 张。"},
                            {"canonicalCardId", canonical},
                            {"zones", sharedZones}});
        }
      } else if (quantity > base) {
        // Outside the shared group only this zone's own quantity counts, so a second copy of one
        // battlefield is reported here.
        issues.push_back({{"code", "copy-limit"},
                          {"message", "「" + cardTitle(first) + "」在" + std::string(zoneLabel(zone)) + "中最多 " +
                                          std::to_string(base) + " 张。"},
                          {"canonicalCardId", canonical},
                          {"zone", zoneName(zone)}});
      }
    }
  }

  // The zone sizes a deck needs to start a match, reported after the card-level issues.
  if (rules == DeckRules::whole && total > 0 && !overflow) {
    // An empty deck gets just its own issue instead of a size complaint for each zone, and after
    // an overflow the counts are incomplete and not worth comparing.
    for (const auto& rule : kZoneSizes) {
      const std::int64_t count = zoneCounts[std::string(zoneName(rule.zone))].get<std::int64_t>();
      if (count >= rule.min && count <= rule.max) continue;
      issues.push_back({{"code", "zone-size"},
                        {"message", zoneSizeMessage(rule, count)},
                        {"zone", zoneName(rule.zone)},
                        {"count", count}});
    }
  }

  Json canonicalCardCounts = Json::object();
  for (const auto& [canonical, count] : canonicalCounts) canonicalCardCounts[canonical] = count;

  DeckValidation out;
  // Must be computed before the lists are moved into the result below.
  out.valid = !overflow && issues.empty() && printingIssues.empty();
  out.result = Json::object();
  out.result["valid"] = out.valid;
  out.result["overflow"] = overflow;
  // After an overflow the sum is only partial, so 0 is reported in its place.
  out.result["totalCards"] = overflow ? 0 : total;
  out.result["zoneCounts"] = std::move(zoneCounts);
  out.result["canonicalCardCounts"] = std::move(canonicalCardCounts);
  out.result["issues"] = std::move(issues);
  out.result["printingIssues"] = std::move(printingIssues);
  return out;
}

}  // namespace lumenfall::server
