/*
 * Exposes the diagnostic redaction as two readers whose verdict carries transformed text rather
 * than a judgement. Each reader forwards to a plain string function, which can thus be called
 * without a Reader.
 */
#include "client/inspect/diagnostic_readers.h"

#include "client/core/compact_json.h"
#include "client/core/diagnostic_redaction.h"

namespace lumenfall::inspect {

std::string redactTextOutput(std::string_view input) {
  // Bytes that are not UTF-8 read as U+FFFD, as the page would decode them.
  return core::redactText(core::validUtf8(input));
}

std::string sanitizeDataOutput(std::string_view input) {
  // The false argument turns off exceptions, so malformed JSON comes back as a discarded value and
  // yields an empty object.
  const auto value = core::Json::parse(input, nullptr, false);
  if (value.is_discarded()) return "{}";
  return core::compactJson(core::sanitizeData(value));
}

Reader redactTextReader() {
  return {"redact-text", {}, "", [](std::string_view input, const Options&) {
            return Verdict::printed(redactTextOutput(input));
          }};
}

Reader sanitizeDataReader() {
  return {"sanitize-data", {}, "", [](std::string_view input, const Options&) {
            return Verdict::printed(sanitizeDataOutput(input));
          }};
}

}  // namespace lumenfall::inspect
