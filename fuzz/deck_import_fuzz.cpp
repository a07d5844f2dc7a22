// Fuzzes the deck file import against a small catalogue: any text is accepted or refused with a message,
// never a crash, and an accepted deck exports to a file that imports again to the same deck and name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/cards/deck_import_export.h"

namespace {

using namespace lumenfall::cards;

constexpr std::size_t kMaxInput = 1 << 14;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

CatalogCard card(std::string id, std::string canonicalId, std::string type) {
  CatalogCard made;
  made.id = std::move(id);
  made.canonicalCardId = std::move(canonicalId);
  made.name = made.fullName = "Ember Scout";
  made.cardType = std::move(type);
  made.setCode = "LF1";
  made.cardNumber = "001";
  made.variant = "standard";
  return made;
}

// Two printings share one card identity, so an import by that identity is ambiguous; the others have one.
const std::vector<CatalogCard>& catalogue() {
  static const std::vector<CatalogCard> cards{
      card("LF1-001", "canon-scout", "unit"),        card("LF1-002", "canon-legend", "legend"),
      card("LF1-003", "canon-field", "battlefield"), card("LF1-004", "canon-rune", "rune"),
      card("LF1-005", "canon-twin", "spell"),        card("LF1-005a", "canon-twin", "spell"),
  };
  return cards;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DeckFileReading reading = parseDeckFile(text, &catalogue());
  if (!reading.file) {
    check(!reading.error.empty());
    return 0;
  }
  check(reading.error.empty());
  check(!reading.file->name.empty());
  const DeckFileReading again = parseDeckFile(exportDeckText(reading.file->name, reading.file->deck), &catalogue());
  check(again.file.has_value());
  check(again.file->deck == reading.file->deck);
  check(again.file->name == reading.file->name);
  return 0;
}
