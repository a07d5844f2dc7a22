// JSON text exactly as a browser's JSON.stringify writes it without indentation, and the UTF-8 text
// helpers the diagnostic logs bound their fields with. Sizes of logs and reports are counted on this
// form, so the client and anything reading its stores agree byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "client/core/value_checks.h"

namespace lumenfall::core {

// No white space outside strings, members in stored order; strings escape only `"`, `\` and
// U+0000–U+001F; an integral number below 1e21 in magnitude prints as a plain integer, any other
// number in its shortest round-trip form ("0.5", "1e+21"); a non-finite number prints as null.
std::string compactJson(const Json& value);
// The same text appended to `out`, for writing a large record piece by piece without a copy of it.
void appendCompactJson(std::string& out, const Json& value);
// The size in bytes of compactJson(value), without building the text.
std::size_t compactJsonSize(const Json& value);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, as a text decoder reads bytes.
std::string validUtf8(std::string_view bytes);
// The longest start of the text that holds at most `maxUnits` UTF-16 code units. A character that
// would be cut in half (a pair of surrogates) is left out whole.
std::string firstUtf16Units(std::string_view utf8, std::size_t maxUnits);

}  // namespace lumenfall::core
