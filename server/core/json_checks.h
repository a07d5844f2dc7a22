#pragma once
// The service's own checks of incoming JSON values. They mirror the rules the client applies to what the
// service sends, so that both sides agree on bounds without sharing code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumenfall::server {

using Json = nlohmann::ordered_json;

constexpr std::int64_t kMaxSafeInteger = 9007199254740991;

// Length in UTF-16 code units of UTF-8 text; invalid UTF-8 gives nothing.
std::optional<std::size_t> utf16Length(std::string_view text);

bool isWhiteSpace(char32_t codePoint);
std::string trimWhiteSpace(std::string_view text);

bool isNonBlank(const Json& value);
bool isBoundedText(const Json& value, std::size_t max = 128);
bool isCleanToken(const Json& value, std::size_t max = 128);
bool isChatText(const Json& value);
// A player's name: a clean token within the protocol's 32 UTF-16 units, or one of at most 24 code points
// (the client counts names in code points, so its 20 emoji are 40 units).
bool isPlayerName(const Json& value);
bool isCalendarDate(const Json& value);
bool isCount(const Json& value, std::int64_t min = 0);

// A safe integer read from a number of any JSON representation (1, 1.0, 1e0).
std::optional<std::int64_t> safeInteger(const Json& value);

bool isRegionCode(const Json& value);
bool isUuidText(std::string_view text);

}  // namespace lumenfall::server
