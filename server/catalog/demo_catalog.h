#pragma once
// The demo catalogue: invented cards of the practice service, every printing with its availability for
// an event region and date.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/catalog/deck_wire.h"
#include "server/core/json_checks.h"

namespace lumenfall::server {

struct DemoCard {
  std::string slug;  // stable name the canonical id is derived from
  std::string id;
  std::string canonicalCardId;
  std::string name;
  std::string subtitle;
  std::string cardType;
  std::vector<std::string> domains;
  std::vector<std::string> tags;
  std::string setCode;
  std::string cardNumber;
  std::string variant;
  std::optional<int> energy;
  std::optional<int> power;
  std::optional<int> might;
  std::string ability;
  std::string localizedName;
  std::string localizedSubtitle;
  std::vector<std::string> allowedZones;
  std::optional<int> maxCopies;
  bool banned = false;
  std::string releaseDate;  // empty when released from the start
  std::string rulesText;    // Chinese, card-text markup
  std::string effectText;
  std::string abilityStatus;
};

// The constructed event a catalogue is asked for.
struct EventRegion {
  std::string regionCode;
  std::string eventDate;
};

struct CardAvailability {
  bool available = true;
  std::string reason;  // "banned" or "previewNotReleased" when not available
};

// One published form of the catalogue: what a client downloads for a region and date.
struct CatalogEdition {
  std::string dataVersion;
  std::string digest;
  std::string body;  // the catalogue record as JSON text
  std::unordered_map<std::string, CardAvailability> availability;
};

class DemoCatalog {
 public:
  static const DemoCatalog& instance();

  const std::vector<DemoCard>& cards() const { return cards_; }
  const DemoCard* find(std::string_view id) const;
  std::vector<const DemoCard*> printingsOf(std::string_view canonicalCardId) const;
  const DemoCard* bySlug(std::string_view slug) const;

  // Without a region the open catalogue applies: preview printings are not yet released.
  const CatalogEdition& edition(const std::optional<EventRegion>& region) const;

 private:
  DemoCatalog();
  std::shared_ptr<CatalogEdition> buildEdition(bool previewReleased) const;

  std::vector<DemoCard> cards_;
  std::unordered_map<std::string, std::size_t> byId_;
  std::shared_ptr<CatalogEdition> open_;
  std::shared_ptr<CatalogEdition> withPreview_;
};

// The invented card list, in catalogue order (defined in demo_cards.cpp).
std::vector<DemoCard> demoCards();

// Every printing shares the release date of its set's preview window.
inline constexpr std::string_view kPreviewReleaseDate = "2026-09-01";

}  // namespace lumenfall::server
