// A string as a JSON string literal, escaped the way JSON.stringify escapes it: `"`, `\`, the short
// forms \b \f \n \r \t, every other character below U+0020 as \u00XX, and nothing else, so the
// page's JSON.parse reads the same text back and sizes agree byte for byte with the browser's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumenfall::core {

void appendJsonString(std::string& out, std::string_view text);

// The character a JSON short escape stands for, given the letter after its backslash (one of " \\ / b f
// n r t); none for any other letter.
std::optional<char> jsonShortEscape(char letter);

}  // namespace lumenfall::core
