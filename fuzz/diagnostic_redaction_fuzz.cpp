// Fuzzes the redaction of diagnostic text and the sanitising of diagnostic data (what lumenfall-inspect
// prints for redact-text and sanitize-data): never a crash, always valid UTF-8, and sanitised data
// always a JSON record that reads back to the same text. Also the stored client log's direct reader:
// whatever it keeps as written, the general reader reads to the same entries written the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/client_log.h"
#include "client/core/client_log_text.h"
#include "client/core/compact_json.h"
#include "client/core/diagnostic_redaction.h"

namespace {

using lumenfall::core::Json;

constexpr std::size_t kMaxInput = 1 << 16;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

bool isValidUtf8(std::string_view text) {
  return lumenfall::core::validUtf8(text) == text;
}

void checkRedaction(std::string_view input) {
  const std::string text = lumenfall::core::validUtf8(input);
  const std::string redacted = lumenfall::core::redactText(text);
  check(isValidUtf8(redacted));
  check(lumenfall::core::isRedacted(text) == (redacted == text));
}

void checkStoredLog(std::string_view input) {
  const auto texts = lumenfall::core::readCanonicalClientLog(input);
  if (!texts) return;
  // Inputs are far below the list's bounds, so the general reader keeps every entry too.
  const auto entries = lumenfall::core::clientLogEntriesFromText(input);
  check(entries.size() == texts->size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    check(lumenfall::core::compactJson(entries[i].toJson()) == (*texts)[i]);
  }
}

void checkSanitising(std::string_view input) {
  const Json value = Json::parse(input, nullptr, false);
  const std::string out =
      value.is_discarded() ? std::string("{}") : lumenfall::core::compactJson(lumenfall::core::sanitizeData(value));
  check(isValidUtf8(out));
  const Json again = Json::parse(out, nullptr, false);
  check(again.is_object());
  check(lumenfall::core::compactJson(again) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkRedaction(text);
  checkSanitising(text);
  checkStoredLog(text);
  return 0;
}
