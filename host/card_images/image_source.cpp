/*
 * Splits two addresses into scheme, host, port and credentials with libcurl, then lets the shared
 * rule in core compare them. An allowed origin that does not parse refuses every source, while an
 * unparsable source reaches the rule as nullopt.
 */
#include "host/card_images/image_source.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "client/core/allowed_image_origin.h"

namespace lumenfall::host::card_images {
namespace {

// Owns the texts an AddressOrigin points into.
struct ParsedAddress {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  bool hasCredentials = false;

  lumenfall::core::AddressOrigin origin() const { return {scheme, host, port, hasCredentials}; }
};

// Gives nullopt both for an absent part and for a failed read. libcurl allocates the text, so it
// is copied and then released with curl_free.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::optional<ParsedAddress> parseAbsolute(std::string_view address) {
  // libcurl reads the address as a C string: one with a NUL inside would be read cut short.
  if (address.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  // Without a scheme libcurl would guess one; only absolute addresses are sources.
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME, 0);
  auto host = part(url.get(), CURLUPART_HOST, 0);
  const auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  ParsedAddress parsed{std::move(*scheme), std::move(*host)};
  const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), parsed.port);
  // The whole text must be a number that fits 16 bits; trailing characters or 65536 refuse the
  // address.
  if (error != std::errc() || end != port->data() + port->size()) return std::nullopt;
  const auto user = part(url.get(), CURLUPART_USER, 0);
  const auto password = part(url.get(), CURLUPART_PASSWORD, 0);
  parsed.hasCredentials = (user && !user->empty()) || (password && !password->empty());
  return parsed;
}

}  // namespace

bool isAllowedImageSource(std::string_view source, std::string_view allowedOrigin) {
  const auto allowed = parseAbsolute(allowedOrigin);
  if (!allowed) return false;
  const auto parsed = parseAbsolute(source);
  // Both origins point into `parsed` and `allowed`, which live until the call returns.
  return lumenfall::core::isAllowedImageSource(source, parsed ? std::optional(parsed->origin()) : std::nullopt,
                                               allowed->origin());
}

}  // namespace lumenfall::host::card_images
