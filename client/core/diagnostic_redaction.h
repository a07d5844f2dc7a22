// Keeping secrets out of diagnostics: every text and data value that enters the client log, a match
// log or an issue report passes through here first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/core/value_checks.h"

namespace lumenfall::core {

inline constexpr std::string_view kRedacted = "[redacted]";
inline constexpr std::string_view kCircular = "[circular]";
// The text form of a value that has no JSON form.
inline constexpr std::string_view kUnknownError = "未知错误";

// A key naming a secret: it contains token, secret, password, authorization, apikey, api_key, cookie
// or session, in any letter case.
bool isSecretKey(std::string_view key);

// Replaces the value of every `key: value` or `key=value` whose key names a secret by "[redacted]",
// keeping the key, its quotes and the separator as written. A quoted value runs to its closing quote
// (blanks included) and the quotes stay around "[redacted]"; a `Bearer`/`Basic` prefix goes with the
// value; an unquoted value ends at white space or one of & , ; " ' ] } ).
std::string redactText(std::string_view text);
// Whether redactText leaves `text` as it is (every secret value in it reads "[redacted]" already),
// without building the redacted copy.
bool isRedacted(std::string_view text);

// The walk of sanitising: every string redacted, the value of every secret key replaced by
// "[redacted]". None when the value is nested too deeply to walk (the browser's JSON writer fails
// the same way).
std::optional<Json> sanitizeValue(const Json& value);
// Sanitised data is always a record: anything else, or a failed walk, gives the empty record.
Json sanitizeData(const Json& value);

// The text form used for log sources and messages: a string is itself, anything else its compact
// JSON after the walk; always redacted.
std::string textForm(const Json& value);

}  // namespace lumenfall::core
