/*
 * Holds the one catalogue of the practice service and publishes it in two prepared forms, with
 * preview cards locked or released. The constructor completes the cards, indexes them by id and
 * then serializes both editions, so later requests only choose between finished texts. Nothing
 * changes after that, which is why lookups can hand out plain pointers into the card list.
 */
#include "server/catalog/demo_catalog.h"

#include "server/core/sha256.h"

namespace lumenfall::server {
namespace {

constexpr std::string_view kDataVersion = "practice-kvt-2025.1";

Json nullableNumber(const std::optional<int>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json cardJson(const DemoCard& card, const CardAvailability& availability) {
  Json out = Json::object();
  out["id"] = card.id;
  out["canonicalCardId"] = card.canonicalCardId;
  out["name"] = card.name;
  // Seline becomes "Seline, Stormblade"; a card without a subtitle keeps its bare name.
  out["fullName"] = card.subtitle.empty() ? card.name : card.name + ", " + card.subtitle;
  out["cardType"] = card.cardType;
  out["domains"] = card.domains;
  out["tags"] = card.tags;
  out["setCode"] = card.setCode;
  out["cardNumber"] = card.cardNumber;
  out["variant"] = card.variant;
  // The practice service has no remote image store: clients fall back to its image endpoint.
  out["imageUrl"] = nullptr;
  out["energy"] = nullableNumber(card.energy);
  out["power"] = nullableNumber(card.power);
  out["might"] = nullableNumber(card.might);
  out["ability"] = card.ability;
  if (!card.subtitle.empty()) out["subtitle"] = card.subtitle;
  out["localizedName"] = card.localizedName;
  if (!card.localizedSubtitle.empty()) out["localizedSubtitle"] = card.localizedSubtitle;
  if (!card.allowedZones.empty()) out["allowedZones"] = card.allowedZones;
  if (card.maxCopies) out["maxCopies"] = *card.maxCopies;
  out["banned"] = card.banned;
  out["available"] = availability.available;
  // The reason appears only on unavailable cards, so clients must read the flag first.
  if (!availability.available) out["availabilityReason"] = availability.reason;
  if (!card.rulesText.empty()) out["localizedAbilityRulesText"] = card.rulesText;
  if (!card.effectText.empty()) out["localizedAbilityEffectText"] = card.effectText;
  out["localizedAbilityLanguage"] = card.abilityStatus == "english-fallback" ? "en-US" : "zh-CN";
  out["localizedAbilityStatus"] = card.abilityStatus;
  return out;
}

}  // namespace

const DemoCatalog& DemoCatalog::instance() {
  // Built on first use; the language guarantees a single initialization even when several threads
  // arrive together.
  static const DemoCatalog catalog;
  return catalog;
}

DemoCatalog::DemoCatalog() : cards_(demoCards()) {
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    auto& card = cards_[i];
    // Hashing the slug rather than the id gives a standard printing and its alternate the same
    // canonical id, and keeps it unchanged when cards are renumbered.
    card.canonicalCardId = "card.hash-" + sha256Hex("lumenfall-practice-card:" + card.slug);
    byId_.emplace(card.id, i);
  }
  // Must follow the loop, because the editions write out the canonical ids set there.
  open_ = buildEdition(false);
  withPreview_ = buildEdition(true);
}

const DemoCard* DemoCatalog::find(std::string_view id) const {
  const auto it = byId_.find(std::string(id));
  return it == byId_.end() ? nullptr : &cards_[it->second];
}

std::vector<const DemoCard*> DemoCatalog::printingsOf(std::string_view canonicalCardId) const {
  std::vector<const DemoCard*> out;
  for (const auto& card : cards_) {
    if (card.canonicalCardId == canonicalCardId) out.push_back(&card);
  }
  return out;
}

// Alternates share the slug, so the variant test settles which printing is meant.
const DemoCard* DemoCatalog::bySlug(std::string_view slug) const {
  for (const auto& card : cards_) {
    if (card.slug == slug && card.variant == "standard") return &card;
  }
  return nullptr;
}

const CatalogEdition& DemoCatalog::edition(const std::optional<EventRegion>& region) const {
  // Dates compare as text because both sides are checked calendar dates of the same form.
  const bool previewReleased = region && region->eventDate >= kPreviewReleaseDate;
  return previewReleased ? *withPreview_ : *open_;
}

std::shared_ptr<CatalogEdition> DemoCatalog::buildEdition(bool previewReleased) const {
  auto edition = std::make_shared<CatalogEdition>();
  Json cards = Json::array();
  for (const auto& card : cards_) {
    CardAvailability availability;
    // The ban is tested first, so it holds in both editions and takes precedence over a preview
    // date.
    if (card.banned) {
      availability = {false, "banned"};
    } else if (!card.releaseDate.empty() && !previewReleased) {
      availability = {false, "previewNotReleased"};
    }
    cards.push_back(cardJson(card, availability));
    edition->availability.emplace(card.id, availability);
  }
  edition->dataVersion = std::string(kDataVersion) + (previewReleased ? "+kvp" : "");
  // Covers the card array alone, not the version. It has to be taken before the array is moved
  // into the record below. The two editions differ in digest because the preview cards'
  // availability differs.
  edition->digest = "sha256:" + sha256Hex(cards.dump());
  Json record = Json::object();
  record["schemaVersion"] = 1;
  record["dataVersion"] = edition->dataVersion;
  record["digest"] = edition->digest;
  record["cards"] = std::move(cards);
  edition->body = record.dump();
  return edition;
}

}  // namespace lumenfall::server
