// What the client remembers between runs about the deck pages: the catalogue server and the library
// deck last selected. Read once at start; each update rewrites the whole stored record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/cards/deck.h"
#include "client/cards/deck_library.h"
#include "client/platform/storage.h"

namespace lumenfall::cards {

inline constexpr std::string_view kUiPreferencesKey = "lumenfall.desktop-client.ui-preferences.v1";

struct UiPreferences {
  std::optional<std::string> catalogServerUrl;  // normalised
  // Both set or both none.
  std::optional<std::string> selectedDeckId;
  std::optional<std::string> selectedDeckFingerprint;

  bool operator==(const UiPreferences&) const = default;
};

// All none without storage or when the stored record is unreadable or of another version.
UiPreferences loadUiPreferences(platform::Storage* storage);

// Each answers whether the record was written. A failed write changes nothing stored; the caller keeps
// its choice for this run.
// An empty address stands for `defaultBase`; without it, for the build's own room service.
bool setCatalogServer(platform::Storage* storage, std::string_view address, std::string_view defaultBase);
bool setCatalogServer(platform::Storage* storage, std::string_view address);
bool selectDeck(platform::Storage* storage, std::string_view deckId, std::string_view fingerprint);
bool clearDeckSelection(platform::Storage* storage);

// The stored catalogue server, else `defaultAddress`.
std::string catalogServer(const UiPreferences& preferences, std::string_view defaultAddress);

// The library deck to select at start: the stored one, only while the library still holds it and both
// the restored working deck and that library deck still have the stored fingerprint.
std::optional<std::string> restoreSelectedDeck(const UiPreferences& preferences, const DeckLibrary& library,
                                               const Deck& restoredDeck);

}  // namespace lumenfall::cards
