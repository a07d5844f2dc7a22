// Decks as JSON text: the strict import against the loaded catalogue, with one Chinese message at the
// first problem, and the export of the working deck in the same format.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/cards/deck.h"

namespace lumenfall::cards {

inline constexpr std::string_view kDefaultImportName = "导入卡组";

struct DeckFile {
  Deck deck;
  std::string name;
};

// The deck and its name, or the first problem's message. Without a catalogue (`cards` null) nothing
// beyond the blank check is read.
struct DeckFileReading {
  std::optional<DeckFile> file;
  std::string error;
};
DeckFileReading parseDeckFile(std::string_view text, const std::vector<CatalogCard>* cards);

// Receives an accepted deck and its name; answers whether it took them.
using AcceptImportedDeck = std::function<bool(const Deck&, const std::string&)>;

struct ImportResult {
  bool success = false;
  std::string message;
  std::string name;  // the imported name, on success
};
ImportResult importDeckText(std::string_view text, const std::vector<CatalogCard>* cards,
                            const AcceptImportedDeck& accept);

// {"name": …, "deck": {six zones as maps}} indented by two spaces.
std::string exportDeckText(std::string_view name, const Deck& deck);

// Trimmed and cut to 40 characters; "导入卡组" when nothing is left.
std::string importedDeckName(std::string_view name);

}  // namespace lumenfall::cards
