/*
 * Accepts input only if it parses without a syntax error and the parsed value then passes the
 * client's own value check; neither kind of rejection carries a message.
 */
#include "client/inspect/json_readers.h"

#include "client/core/value_checks.h"

namespace lumenfall::inspect {

Reader jsonValueReader() {
  return {"json-value", {}, "", [](std::string_view input, const Options&) {
            const auto value = core::Json::parse(input, nullptr, false);
            if (value.is_discarded() || !core::isJsonValue(value)) return Verdict::rejected();
            return Verdict::accepted();
          }};
}

}  // namespace lumenfall::inspect
