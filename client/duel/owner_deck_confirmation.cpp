/*
 * Validates an owner deck confirmation message and turns it into a typed record. The check covers
 * the exact keys, text limits, counts and each deck zone present; the builder then reads the same
 * fields without testing them again, so it must only see a value that passed. Both steps run
 * inside catch-all handlers, so a throw ends as false or as an empty result. A caller that wants
 * the record can go straight to the reader, which runs the check itself.
 */
#include "client/duel/owner_deck_confirmation.h"

#include <unordered_set>

#include "client/duel/json_access.h"
#include "client/duel/ruleset_ids.h"

namespace lumenfall::duel {
namespace {

using namespace std::string_view_literals;
using core::Json;
using detail::countOf;
using detail::itemsOf;
using detail::member;
using detail::numberOf;
using detail::textEquals;
using detail::textOf;

constexpr std::array kConfirmationKeys = {"type"sv,        "schema"sv,       "roomId"sv,  "playerId"sv, "rulesetId"sv,
                                          "roomVersion"sv, "roomEventSeq"sv, "catalog"sv, "deck"sv};
constexpr std::size_t kMaxRoomIdLength = 64;
constexpr std::size_t kMaxPlayerIdLength = 128;
constexpr std::size_t kMaxCatalogTextLength = 256;
constexpr std::size_t kMaxCardIdLength = 256;

// `total` is carried from zone to zone by the caller, so addSafely guards the sum over the whole
// deck. An empty array passes and adds nothing.
bool checkZone(const Json& zone, double& total) {
  if (!zone.is_array()) return false;
  std::unordered_set<std::string_view> cardIds;
  for (const Json& entry : itemsOf(zone)) {
    const Json& cardId = member(entry, "cardId");
    const Json& quantity = member(entry, "quantity");
    // insert reports false for a repeated card id, which rejects the zone. The set is local to one
    // call, so the same id may still occur in another zone.
    if (!core::hasExactKeys(entry, {"cardId", "quantity"}) || !core::isBoundedText(cardId, kMaxCardIdLength) ||
        !cardIds.insert(textOf(cardId)).second || !core::isCount(quantity, 1) ||
        !core::addSafely(total, numberOf(quantity))) {
      return false;
    }
  }
  return true;
}

bool checkDeck(const Json& deck) {
  if (deck.is_null()) return true;
  if (!core::hasAllowedKeys(deck, {}, kDeckZoneNames)) return false;
  double total = 0;
  for (const std::string_view zone : kDeckZoneNames) {
    // An absent key comes back as a discarded value and is skipped. A zone that is present must be
    // an array, so an explicit null fails.
    const Json& entries = member(deck, zone);
    if (!entries.is_discarded() && !checkZone(entries, total)) return false;
  }
  // A deck that is not null needs at least one card: with only "runes": [] the total stays 0 and
  // the deck is rejected.
  return total > 0;
}

bool checkConfirmation(const Json& value) {
  const Json& catalog = member(value, "catalog");
  return core::hasExactKeys(value, kConfirmationKeys) && textEquals(member(value, "type"), "owner-deck-confirmation") &&
         textEquals(member(value, "schema"), "owner-deck-confirmation-v1") &&
         core::isBoundedText(member(value, "roomId"), kMaxRoomIdLength) &&
         core::isBoundedText(member(value, "playerId"), kMaxPlayerIdLength) &&
         core::isOneOf(member(value, "rulesetId"), {kFoundationRulesetId, kDuelRulesetId}) &&
         core::isCount(member(value, "roomVersion"), 1) && core::isCount(member(value, "roomEventSeq")) &&
         core::hasExactKeys(catalog, {"dataVersion", "digest"}) &&
         core::isBoundedText(member(catalog, "dataVersion"), kMaxCatalogTextLength) &&
         core::isBoundedText(member(catalog, "digest"), kMaxCatalogTextLength) && checkDeck(member(value, "deck"));
}

OwnerDeckConfirmation buildConfirmation(const Json& value) {
  OwnerDeckConfirmation out;
  out.roomId = textOf(member(value, "roomId"));
  out.playerId = textOf(member(value, "playerId"));
  out.rulesetId = textOf(member(value, "rulesetId"));
  out.roomVersion = countOf(member(value, "roomVersion"));
  out.roomEventSeq = countOf(member(value, "roomEventSeq"));
  out.catalogDataVersion = textOf(member(member(value, "catalog"), "dataVersion"));
  out.catalogDigest = textOf(member(member(value, "catalog"), "digest"));
  const Json& deck = member(value, "deck");
  if (deck.is_null()) return out;
  std::vector<ConfirmedZone> zones;
  // The loop index doubles as the DeckZone value, so the enum and kDeckZoneNames must keep the
  // same order: index 2, "legend", becomes DeckZone::Legend.
  for (std::size_t i = 0; i < kDeckZoneNames.size(); ++i) {
    const Json& entries = member(deck, kDeckZoneNames[i]);
    // An absent zone gets no record, while a zone sent as an empty array yields a ConfirmedZone
    // without entries.
    if (!entries.is_array()) continue;
    ConfirmedZone zone{static_cast<DeckZone>(i), {}};
    zone.entries.reserve(itemsOf(entries).size());
    for (const Json& entry : itemsOf(entries)) {
      zone.entries.push_back({std::string(textOf(member(entry, "cardId"))), countOf(member(entry, "quantity"))});
    }
    zones.push_back(std::move(zone));
  }
  out.deck = std::move(zones);
  return out;
}

}  // namespace

bool isOwnerDeckConfirmation(const Json& value) {
  try {
    return checkConfirmation(value);
  } catch (...) {
    return false;
  }
}

std::optional<OwnerDeckConfirmation> readOwnerDeckConfirmation(const Json& value) {
  if (!isOwnerDeckConfirmation(value)) return std::nullopt;
  try {
    return buildConfirmation(value);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lumenfall::duel
