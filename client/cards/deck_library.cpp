/*
 * Keeps named decks as a value that is loaded from one storage record, edited by copying and
 * written back whole. Loading skips entries it cannot use and keeps the rest. createDeck and
 * updateDeck clean the name and quantities, then return the new entry together with the whole
 * changed library, or a refusal. They write nothing themselves: the caller must adopt the returned
 * library and pass it to saveDeckLibrary.
 */
#include "client/cards/deck_library.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "client/core/iso_time.h"
#include "client/core/utf8.h"
#include "client/core/versioned_record.h"

namespace lumenfall::cards {
namespace {

using core::Json;

// Id, name and time must be strings, the first two non-empty; the format of the time is not
// checked. A missing or malformed deck does not cost the entry, whose zones then stay empty, and
// unknown zone names are ignored.
std::optional<DeckLibraryEntry> readStoredEntry(const Json& value) {
  if (!core::isRecord(value)) return std::nullopt;
  const auto id = value.find("id");
  const auto name = value.find("name");
  const auto updatedAt = value.find("updatedAt");
  if (id == value.end() || !core::isNonEmptyString(*id) || name == value.end() || !core::isNonEmptyString(*name) ||
      updatedAt == value.end() || !updatedAt->is_string()) {
    return std::nullopt;
  }
  DeckLibraryEntry entry;
  entry.id = id->get<std::string>();
  const std::string& storedName = name->get_ref<const std::string&>();
  // A name that is only white space stays as stored: the player can still see and rename it.
  const auto cleaned = cleanDeckName(storedName);
  entry.name = cleaned ? *cleaned : storedName;
  entry.updatedAt = updatedAt->get<std::string>();
  if (const auto deck = value.find("deck"); deck != value.end() && core::isRecord(*deck)) {
    for (const DeckZone zone : kDeckZones) {
      const auto stored = deck->find(deckZoneName(zone));
      if (stored != deck->end()) entry.deck.zone(zone) = readStoredZone(*stored);
    }
  }
  return entry;
}

// Digits come out lowest first, so each goes in at the front: 1000 gives s (28), then r (27),
// hence "rs". The body runs once even for 0, which gives "0".
std::string base36(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value > 0);
  return out;
}

}  // namespace

DeckLibrary loadDeckLibrary(platform::Storage* storage) {
  DeckLibrary library;
  const auto stored = core::readVersionedRecord(storage, kDeckLibraryKey, {1});
  if (!stored) return library;
  const auto decks = stored->record.find("decks");
  if (decks == stored->record.end() || !decks->is_array()) return library;
  std::unordered_set<std::string> seen;
  for (const auto& element : *decks) {
    auto entry = readStoredEntry(element);
    // The first usable entry with an id wins. An unusable one is skipped before its id is
    // recorded, so it does not block a later good entry.
    if (!entry || !seen.insert(entry->id).second) continue;
    library.decks.push_back(std::move(*entry));
  }
  return library;
}

Json deckLibraryToJson(const DeckLibrary& library) {
  Json decks = Json::array();
  for (const auto& entry : library.decks) {
    decks.push_back(
        {{"id", entry.id}, {"name", entry.name}, {"updatedAt", entry.updatedAt}, {"deck", deckToJson(entry.deck)}});
  }
  return {{"schemaVersion", 1}, {"decks", std::move(decks)}};
}

std::optional<std::string> saveDeckLibrary(platform::Storage* storage, const DeckLibrary& library) {
  if (!storage) return std::string(kLibraryNoStorage);
  // Bytes that are not valid UTF-8 are written as replacement characters; with the default handler
  // dump would throw.
  const std::string text = deckLibraryToJson(library).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!storage->write(kDeckLibraryKey, text)) return std::string(kLibraryWriteFailed);
  return std::nullopt;
}

// The pointer leads into the library's vector and holds only until that vector is changed or
// replaced.
const DeckLibraryEntry* findDeck(const DeckLibrary& library, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& entry : library.decks) {
    if (entry.id == *id) return &entry;
  }
  return nullptr;
}

// The id is appended unchecked, so the caller must pass one the library does not hold yet.
LibraryEdit createDeck(const DeckLibrary& library, const DeckDraft& draft, std::string newId, double nowMs) {
  const auto name = cleanDeckName(draft.name);
  if (!name) return {std::nullopt, std::string(kDeckNameRequired)};
  DeckLibraryEntry entry{std::move(newId), *name, core::isoTime(nowMs), withSafeQuantities(draft.deck)};
  DeckLibrary next = library;
  next.decks.push_back(entry);
  return {LibraryChange{std::move(entry), std::move(next)}, {}};
}

LibraryEdit updateDeck(const DeckLibrary& library, std::string_view id, const DeckDraft& draft, double nowMs) {
  if (!findDeck(library, std::string(id))) return {std::nullopt, std::string(kSelectedDeckMissing)};
  const auto name = cleanDeckName(draft.name);
  if (!name) return {std::nullopt, std::string(kDeckNameRequired)};
  DeckLibraryEntry entry{std::string(id), *name, core::isoTime(nowMs), withSafeQuantities(draft.deck)};
  DeckLibrary next = library;
  for (auto& existing : next.decks) {
    // Copied rather than moved, as the entry is also returned below. Assigning in place keeps the
    // deck's position in the list.
    if (existing.id == id) existing = entry;
  }
  return {LibraryChange{std::move(entry), std::move(next)}, {}};
}

DeckLibrary deleteDeck(const DeckLibrary& library, std::string_view id) {
  DeckLibrary next;
  next.schemaVersion = library.schemaVersion;
  for (const auto& entry : library.decks) {
    if (entry.id != id) next.decks.push_back(entry);
  }
  return next;
}

// For example, 39 letters, a space and another letter are cut to 40 units and then trimmed to 39.
std::optional<std::string> cleanDeckName(std::string_view typed) {
  const auto trimmed = core::trimWhiteSpace(typed);
  if (trimmed.empty()) return std::nullopt;
  // Trimmed again after the cut: a cut inside a run of spaces left a name ending in blanks, which the
  // next reading of it (an exported file imported again) trimmed into another name.
  return std::string(core::trimWhiteSpace(truncateUtf16(trimmed, kMaxDeckNameLength)));
}

std::string newDeckId(platform::RandomSource& random, double nowMs) {
  std::string uuid = random.randomUuid();
  if (!uuid.empty()) return uuid;
  std::string suffix;
  double fraction = random.random();
  // Each step takes the next base 36 digit of the fraction: 0.5 times 36 is 18, digit i, and
  // nothing remains, so the loop ends early. With a time of 1000 the id is "deck-rs-i". A negative
  // time counts as 0, since converting a negative double to an unsigned integer is undefined.
  for (int i = 0; i < 8 && fraction > 0; ++i) {
    fraction *= 36;
    const int digit = static_cast<int>(fraction);
    suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[digit];
    fraction -= digit;
  }
  return "deck-" + base36(static_cast<std::uint64_t>(std::max(0.0, std::floor(nowMs)))) + "-" + suffix;
}

std::string truncateUtf16(std::string_view text, std::size_t maxUnits) {
  return std::string(core::utf16Prefix(text, maxUnits));
}

}  // namespace lumenfall::cards
