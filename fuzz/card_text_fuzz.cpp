// Fuzzes the card text markup: any rules text renders without a crash, and decoding character references
// leaves text without an ampersand unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/cards/card_text.h"

namespace {

using namespace lumenfall::cards;

// Rules texts are a few hundred characters; large inputs only slow every run down.
constexpr std::size_t kMaxInput = 1 << 14;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  renderCardMarkup(text);
  renderCardTextRun(text);
  const std::string decoded = decodeCharacterReferences(text);
  if (text.find('&') == std::string_view::npos) check(decoded == text);
  if (const auto token = findCardTextToken(text)) check(token->token == text);
  return 0;
}
