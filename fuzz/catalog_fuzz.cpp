// Fuzzes the readers of the catalogue and deck validation answers: any input is accepted or refused
// with one of the player's messages, never a crash, an accepted catalogue holds unique ids and cards that
// read back to themselves, and the catalogue read straight from the text equals the one read from the
// parsed text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "client/cards/card_catalog.h"
#include "client/cards/catalog_text_reader.h"
#include "client/cards/deck_validation_result.h"

namespace {

using namespace lumenfall::cards;

// Large inputs only repeat what small ones already reach, and slow every run down.
constexpr std::size_t kMaxInput = 1 << 16;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

void checkCatalog(std::string_view text) {
  // The reader that goes straight from the text must agree with parsing and checking the parsed record
  // whenever it answers at all.
  if (const auto direct = readCardCatalogDirect(text)) {
    const auto parsed = lumenfall::core::Json::parse(text, nullptr, false);
    const auto general = parsed.is_discarded() ? std::nullopt : readCardCatalog(parsed);
    check(general.has_value() && *general == *direct);
  }
  const auto catalog = readCardCatalogText(text);
  if (!catalog.ok()) {
    check(catalog.error().kind == CatalogErrorKind::InvalidCatalog);
    check(catalog.error().message == kCatalogNotJsonMessage || catalog.error().message == kCatalogInvalidMessage);
    return;
  }
  std::unordered_set<std::string_view> ids;
  for (const auto& card : catalog.value().cards) {
    check(ids.insert(card.id).second);
    const auto again = readCatalogCard(catalogCardToJson(card));
    check(again.has_value() && *again == card);
  }
  const std::string key = catalogKey(catalog.value());
  check(key.size() == catalog.value().dataVersion.size() + 1 + catalog.value().digest.size());
}

void checkValidation(std::string_view text) {
  const auto result = readDeckValidationText(text);
  if (!result.ok()) {
    check(result.error().kind == CatalogErrorKind::Network);
    check(result.error().message == kValidationNotJsonMessage || result.error().message == kValidationInvalidMessage);
    return;
  }
  check(result.value().totalCards >= 0);
  for (const auto& issue : result.value().issues) check(isDeckIssue(issue));
  for (const auto& issue : result.value().printingIssues) check(isPrintingIssue(issue));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkCatalog(text);
  checkValidation(text);
  return 0;
}
