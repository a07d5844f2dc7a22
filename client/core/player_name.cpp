/*
 * Measures and checks player names: typed text is trimmed before its code points are counted,
 * while a name from the service is judged here as it stands, untrimmed.
 */
#include "client/core/player_name.h"

namespace lumenfall::core {

std::size_t playerNameLength(std::string_view typed) {
  return codePointCount(trimWhiteSpace(typed));
}

std::optional<std::string> checkedPlayerName(std::string_view typed) {
  const std::string_view trimmed = trimWhiteSpace(typed);
  const std::size_t length = codePointCount(trimmed);
  // Text of nothing but white space trims to length 0 and is refused here.
  if (length < 1 || length > kPlayerNameMaxCodePoints) return std::nullopt;
  return std::string(trimmed);
}

bool isPlayerNameValue(const Json& value) {
  if (!isCleanToken(value, kPlayerNameFieldMaxUnits)) return false;
  const auto& text = value.get_ref<const Json::string_t&>();
  return utf16Length(text) <= kPlayerNameWireMaxUnits || codePointCount(text) <= kPlayerNameMaxCodePoints;
}

}  // namespace lumenfall::core
