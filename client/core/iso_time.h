// Times in the diagnostic logs: ISO 8601 text as a browser's Date#toISOString writes it, and the test
// whether a given text is a date at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumenfall::core {

// "2026-12-16T20:26:47.123Z" for milliseconds since 1970 (UTC).
std::string isoTime(double epochMs);
// Milliseconds since 1970 for a date in the ISO 8601 forms browsers read: "YYYY", "YYYY-MM",
// "YYYY-MM-DD", each optionally followed by "THH:mm", ":ss", ".fraction" and "Z" or "±HH:mm".
// None for anything else.
std::optional<double> parseIsoTime(std::string_view text);

}  // namespace lumenfall::core
