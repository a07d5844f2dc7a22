// The room's statement about the deck it holds for the viewer (message `owner-deck-confirmation`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/value_checks.h"

namespace lumenfall::duel {

// Deck zones, in the order they are always visited and listed.
enum class DeckZone : std::uint8_t { MainDeck, Runes, Legend, Champion, Battlefields, Sideboard };
inline constexpr std::array<std::string_view, 6> kDeckZoneNames = {"mainDeck", "runes",        "legend",
                                                                   "champion", "battlefields", "sideboard"};

struct DeckEntry {
  std::string cardId;
  std::int64_t quantity = 0;
};

struct ConfirmedZone {
  DeckZone zone = DeckZone::MainDeck;
  std::vector<DeckEntry> entries;
};

struct OwnerDeckConfirmation {
  std::string roomId;
  std::string playerId;
  std::string rulesetId;
  std::int64_t roomVersion = 1;
  std::int64_t roomEventSeq = 0;
  std::string catalogDataVersion;
  std::string catalogDigest;
  // None: the room holds no deck for this player. Otherwise the zones present, in zone order.
  std::optional<std::vector<ConfirmedZone>> deck;
};

// Whether `value` is a valid owner deck confirmation. Never throws; any failure is a no.
bool isOwnerDeckConfirmation(const core::Json& value);
std::optional<OwnerDeckConfirmation> readOwnerDeckConfirmation(const core::Json& value);

}  // namespace lumenfall::duel
