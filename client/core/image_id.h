// The image id rule, for the host's image cache and the client's image addresses alike: an id names a
// file directly in the cache directory, so the rule is what keeps it from naming any other path. The
// client builds an "lmimg" address only for an id the host takes.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumenfall::core {

inline constexpr std::size_t kMaxImageIdLength = 128;

// 1 to 128 characters of ASCII letters, digits, '.', '_' and '-', starting and ending with a letter or
// digit, and never two dots in a row (so neither "." nor ".." can be an id or a part of one).
constexpr bool isValidImageId(std::string_view id) {
  constexpr auto isLetterOrDigit = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  if (id.empty() || id.size() > kMaxImageIdLength) return false;
  if (!isLetterOrDigit(id.front()) || !isLetterOrDigit(id.back())) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (!isLetterOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
    if (c == '.' && id[i - 1] == '.') return false;  // i > 0: the first character is a letter or digit
  }
  return true;
}

}  // namespace lumenfall::core
