#include "host/card_images/image_source.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace lumenfall::host::card_images {
namespace {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
  bool hasCredentials = false;
};

// Host names compare without regard to ASCII letter case, as the web view's URL parser lower-cases them:
// both sides must take the same addresses for the image origin.
std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::optional<UrlParts> parseAbsolute(std::string_view address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  // Without a scheme libcurl would guess one; only absolute addresses are sources.
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  auto scheme = part(url.get(), CURLUPART_SCHEME, 0);
  auto host = part(url.get(), CURLUPART_HOST, 0);
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  parts.scheme = lowerAscii(*scheme);
  parts.host = lowerAscii(*host);
  parts.port = *port;
  const auto user = part(url.get(), CURLUPART_USER, 0);
  const auto password = part(url.get(), CURLUPART_PASSWORD, 0);
  parts.hasCredentials = (user && !user->empty()) || (password && !password->empty());
  return parts;
}

}  // namespace

bool isAllowedImageSource(std::string_view source, std::string_view allowedOrigin) {
  if (source.empty()) return false;
  const auto allowed = parseAbsolute(allowedOrigin);
  const auto parts = parseAbsolute(source);
  if (!allowed || !parts) return false;
  return parts->scheme == "https" && !parts->hasCredentials && parts->host == allowed->host &&
         parts->port == allowed->port;
}

}  // namespace lumenfall::host::card_images
