/*
 * Keeps the deck pages' choices in one versioned JSON record. Each setter loads the stored record,
 * changes its own fields and writes the whole back through `write`, so the other choices survive.
 * Nothing is cached here: the functions that take a UiPreferences work on the copy the caller
 * loaded, which a later setter does not update.
 */
#include "client/cards/ui_preferences.h"

#include "client/cards/server_base_url.h"
#include "client/core/room_service_address.h"
#include "client/core/versioned_record.h"

namespace lumenfall::cards {
namespace {

using core::Json;

// The pointer leads into `record`, so it may be used only while that record lives.
const std::string* nonEmptyText(const Json& record, std::string_view key) {
  const auto it = record.find(key);
  if (it == record.end() || !core::isNonEmptyString(*it)) return nullptr;
  return &it->get_ref<const std::string&>();
}

// None is stored as null, which nonEmptyText reads back as none because it is no string.
Json optionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

bool write(platform::Storage* storage, const UiPreferences& preferences) {
  if (!storage) return false;
  const Json record = {{"schemaVersion", 1},
                       {"catalogServerUrl", optionalText(preferences.catalogServerUrl)},
                       {"selectedDeckId", optionalText(preferences.selectedDeckId)},
                       {"selectedDeckFingerprint", optionalText(preferences.selectedDeckFingerprint)}};
  // Invalid UTF-8 in a value is replaced; the default handler would throw while dumping.
  return storage->write(kUiPreferencesKey, record.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

UiPreferences loadUiPreferences(platform::Storage* storage) {
  UiPreferences preferences;
  const auto stored = core::readVersionedRecord(storage, kUiPreferencesKey, {1});
  if (!stored) return preferences;
  const Json& record = stored->record;

  if (const std::string* server = nonEmptyText(record, "catalogServerUrl")) {
    // Normalising again on load turns a stored address that is not acceptable into none, without
    // losing the deck selection below.
    preferences.catalogServerUrl = normalizeServerBaseUrl(*server);
  }
  const std::string* deckId = nonEmptyText(record, "selectedDeckId");
  const std::string* fingerprint = nonEmptyText(record, "selectedDeckFingerprint");
  // Half a pair is ignored, since an id without its fingerprint could not be checked by
  // restoreSelectedDeck.
  if (deckId && fingerprint) {
    preferences.selectedDeckId = *deckId;
    preferences.selectedDeckFingerprint = *fingerprint;
  }
  return preferences;
}

bool setCatalogServer(platform::Storage* storage, std::string_view address, std::string_view defaultBase) {
  auto normalized = normalizeServerBaseUrl(address, defaultBase);
  // A rejected address returns before storage is touched, so the previous server stays stored.
  if (!normalized) return false;
  UiPreferences preferences = loadUiPreferences(storage);
  preferences.catalogServerUrl = std::move(normalized);
  return write(storage, preferences);
}

bool setCatalogServer(platform::Storage* storage, std::string_view address) {
  return setCatalogServer(storage, address, core::builtInRoomServiceAddress());
}

bool selectDeck(platform::Storage* storage, std::string_view deckId, std::string_view fingerprint) {
  if (deckId.empty() || fingerprint.empty()) return false;
  UiPreferences preferences = loadUiPreferences(storage);
  preferences.selectedDeckId = std::string(deckId);
  preferences.selectedDeckFingerprint = std::string(fingerprint);
  return write(storage, preferences);
}

bool clearDeckSelection(platform::Storage* storage) {
  UiPreferences preferences = loadUiPreferences(storage);
  preferences.selectedDeckId.reset();
  preferences.selectedDeckFingerprint.reset();
  return write(storage, preferences);
}

std::string catalogServer(const UiPreferences& preferences, std::string_view defaultAddress) {
  return preferences.catalogServerUrl.value_or(std::string(defaultAddress));
}

std::optional<std::string> restoreSelectedDeck(const UiPreferences& preferences, const DeckLibrary& library,
                                               const Deck& restoredDeck) {
  if (!preferences.selectedDeckId || !preferences.selectedDeckFingerprint) return std::nullopt;
  const DeckLibraryEntry* entry = findDeck(library, preferences.selectedDeckId);
  if (!entry) return std::nullopt;
  const std::string& fingerprint = *preferences.selectedDeckFingerprint;
  // Both comparisons are needed: the first fails when the working deck was edited after the
  // selection, the second when the library's deck was changed under the same id.
  if (deckFingerprint(restoredDeck) != fingerprint || deckFingerprint(entry->deck) != fingerprint) {
    return std::nullopt;
  }
  return entry->id;
}

}  // namespace lumenfall::cards
