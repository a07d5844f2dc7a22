/*
 * Decides whether an image address is rewritten to the host's cache scheme. A source is parsed
 * into its origin parts and compared with the one allowed origin; if a condition fails, the
 * caller's fallback comes back untouched.
 */
#include "client/cards/card_image_address.h"

#include "client/core/allowed_image_origin.h"
#include "client/core/image_id.h"
#include "client/core/url.h"

namespace lumenfall::cards {
namespace {

// What the origin rule compares, read from the address; `url` must outlive the answer, which points into it.
core::AddressOrigin addressOrigin(const core::Url& url) {
  return {url.scheme, url.host ? std::string_view(*url.host) : std::string_view(),
          url.port.value_or(core::defaultPort(url.scheme).value_or(0)), url.includesCredentials()};
}

}  // namespace

bool isAllowedImageSource(std::string_view source) {
  // Parsed once and kept, since the origin passed on below holds views into it.
  static const std::optional<core::Url> allowed = core::parseUrl(kAllowedImageOrigin);
  if (!allowed) return false;
  const auto url = core::parseUrl(source);
  return core::isAllowedImageSource(source, url ? std::optional(addressOrigin(*url)) : std::nullopt,
                                    addressOrigin(*allowed));
}

std::optional<std::string> cardImageAddress(platform::HostBridge* bridge, std::string_view id,
                                            std::optional<std::string> fallback,
                                            const std::optional<std::string>& source) {
  if (!bridge || !core::isValidImageId(id) || !source || !isAllowedImageSource(*source)) return fallback;
  // Encoding keeps an "&" or "#" inside the source from ending the src parameter early.
  return bridge->schemeUrl(id, "lmimg") + "?src=" + core::encodeUriComponent(*source);
}

}  // namespace lumenfall::cards
