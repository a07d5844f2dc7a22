#include "client/cards/card_image_address.h"

#include "client/core/allowed_image_origin.h"
#include "client/core/url.h"

namespace lumenfall::cards {
namespace {

constexpr bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The allowed origin as the URL parser serialises it (lower-case scheme and host, no default port), so
// that the comparison is the host's: letter case and a written default port make no difference.
const std::string& allowedOrigin() {
  static const std::string origin = [] {
    const auto url = core::parseUrl(kAllowedImageOrigin);
    return url ? url->origin() : std::string(kAllowedImageOrigin);
  }();
  return origin;
}

}  // namespace

bool isClientImageId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  if (!isAsciiLetterOrDigit(id.front()) || !isAsciiLetterOrDigit(id.back())) return false;
  for (const char c : id) {
    if (!isAsciiLetterOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

bool isAllowedImageSource(std::string_view source) {
  if (source.empty()) return false;
  const auto url = core::parseUrl(source);
  return url && url->origin() == allowedOrigin() && !url->includesCredentials();
}

std::optional<std::string> cardImageAddress(platform::HostBridge* bridge, std::string_view id,
                                            std::optional<std::string> fallback,
                                            const std::optional<std::string>& source) {
  if (!bridge || !isClientImageId(id) || !source || !isAllowedImageSource(*source)) return fallback;
  return bridge->schemeUrl(id, "lmimg") + "?src=" + core::encodeUriComponent(*source);
}

}  // namespace lumenfall::cards
