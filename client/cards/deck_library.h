// The player's local library of named decks: the stored record and the operations on it. Every
// operation returns a new library and leaves its input unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/deck.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"

namespace lumenfall::cards {

inline constexpr std::string_view kDeckLibraryKey = "lumenfall.desktop-client.deck-library.v1";
inline constexpr std::size_t kMaxDeckNameLength = 40;  // UTF-16 code units
inline constexpr std::string_view kDeckNameRequired = "请输入卡组名称。";
inline constexpr std::string_view kSelectedDeckMissing = "所选卡组已不存在，请重新选择。";
inline constexpr std::string_view kLibraryNoStorage = "当前环境无法使用本地存储，卡组库仅保留在本次运行中。";
inline constexpr std::string_view kLibraryWriteFailed = "本地存储写入失败（可能空间不足），卡组库仅保留在本次运行中。";

struct DeckLibraryEntry {
  std::string id;         // unique in the library
  std::string name;       // trimmed, 1 to 40 characters
  std::string updatedAt;  // ISO 8601 time of the last save
  Deck deck;

  bool operator==(const DeckLibraryEntry&) const = default;
};

struct DeckLibrary {
  int schemaVersion = 1;
  std::vector<DeckLibraryEntry> decks;  // in insertion order

  bool operator==(const DeckLibrary&) const = default;
};

// What the player asks to store: a name as typed and a deck.
struct DeckDraft {
  std::string name;
  Deck deck;
};

struct LibraryChange {
  DeckLibraryEntry entry;
  DeckLibrary library;
};

// The changed library, or why the change was refused (one Chinese sentence).
struct LibraryEdit {
  std::optional<LibraryChange> change;
  std::string refusal;
};

// The stored library; an empty one when nothing readable is stored. Invalid entries are dropped.
DeckLibrary loadDeckLibrary(platform::Storage* storage);
// None when written; otherwise the message to show. The library in memory stays in use either way.
std::optional<std::string> saveDeckLibrary(platform::Storage* storage, const DeckLibrary& library);
core::Json deckLibraryToJson(const DeckLibrary& library);

const DeckLibraryEntry* findDeck(const DeckLibrary& library, const std::optional<std::string>& id);
LibraryEdit createDeck(const DeckLibrary& library, const DeckDraft& draft, std::string newId, double nowMs);
LibraryEdit updateDeck(const DeckLibrary& library, std::string_view id, const DeckDraft& draft, double nowMs);
DeckLibrary deleteDeck(const DeckLibrary& library, std::string_view id);

// The cleaned name: trimmed and cut to 40 characters; none when nothing is left after trimming.
std::optional<std::string> cleanDeckName(std::string_view typed);
// A random UUID, or where the platform has none, "deck-" + time in base 36 + "-" + random base 36.
std::string newDeckId(platform::RandomSource& random, double nowMs);
// The first `maxUnits` UTF-16 code units of UTF-8 text, never splitting a character.
std::string truncateUtf16(std::string_view text, std::size_t maxUnits);

}  // namespace lumenfall::cards
