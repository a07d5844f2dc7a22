/*
 * Reads a typed address into a Url and derives each address form from it. ServiceAddress::parse
 * does the checks once; the other methods then change a copy of url_, so the scheme as typed
 * survives and no call affects the next. The scheme helpers keep the port's meaning, since http
 * and ws share one default port and https and wss another.
 */
#include "client/core/service_address.h"

#include "client/core/room_service_address.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// lowerSuffix must already be in lower case, because only the text's side is lowered.
bool endsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() < lowerSuffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (lower(tail[i]) != lowerSuffix[i]) return false;
  }
  return true;
}

// The path without one final segment `segment` (matched without regard to case), with or without a
// trailing "/"; unchanged when it does not end so.
std::string_view withoutFinalSegment(std::string_view path, std::string_view lowerSegment) {
  // The segment is passed with its leading "/", so "/news" does not count as ending in "/ws".
  std::string_view trimmed = path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (!endsWithIgnoringCase(trimmed, lowerSegment)) return path;
  return trimmed.substr(0, trimmed.size() - lowerSegment.size());
}

void setSchemeFamily(Url& url, bool socket) {
  if (socket) {
    useSocketScheme(url);
  } else {
    useHttpScheme(url);
  }
}

std::string withoutTrailingSlash(std::string text) {
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Result<ServiceAddress, AddressProblem> ServiceAddress::parse(std::string_view text, std::string_view assumedScheme) {
  std::optional<Url> url = parseServiceAddress(text, assumedScheme);
  if (!url) return fail(AddressProblem::NotUrl);
  // The checks run in this order, so an ftp address with a password is reported for its scheme.
  if (url->scheme != "http" && url->scheme != "https" && url->scheme != "ws" && url->scheme != "wss") {
    return fail(AddressProblem::Scheme);
  }
  if (url->hostname().empty()) return fail(AddressProblem::NoHost);
  if (url->includesCredentials()) return fail(AddressProblem::Credentials);
  return ServiceAddress(std::move(*url));
}

std::string ServiceAddress::socketAddress(bool dropQuery) const {
  Url url = url_;
  setSchemeFamily(url, true);
  url.setPathname(socketPath(url.pathname()));
  url.fragment.reset();
  if (dropQuery) url.query.reset();
  return url.href();
}

std::string ServiceAddress::httpAddress() const {
  Url url = url_;
  setSchemeFamily(url, false);
  url.query.reset();
  url.fragment.reset();
  // The slash can be cut here because query and fragment, which href would write after it, are
  // already gone.
  return withoutTrailingSlash(url.href());
}

std::string ServiceAddress::httpBase() const {
  Url url = url_;
  setSchemeFamily(url, false);
  const std::string path = url.pathname();
  // base is a view into path, so path must outlive the setPathname call below.
  std::string_view base = withoutFinalSegment(path, "/ws");
  // An equal size means no "/ws" was cut. At most one of the two endings goes: "/api/cards/ws"
  // becomes "/api/cards".
  if (base.size() == path.size()) base = withoutFinalSegment(path, "/api/cards");
  url.setPathname(base);
  url.query.reset();
  url.fragment.reset();
  return withoutTrailingSlash(url.href());
}

std::string ServiceAddress::httpOrigin() const {
  Url url = url_;
  setSchemeFamily(url, false);
  return url.origin();
}

std::string ServiceAddress::imageEndpoint(std::string_view id) const {
  if (id.empty()) return {};
  return httpBase() + "/api/card-images/" + encodeUriComponent(id);
}

std::optional<Url> parseServiceAddress(std::string_view text, std::string_view assumedScheme) {
  std::string_view trimmed = trimWhiteSpace(text);
  // Parsed directly, "host:1" would read as scheme "host" with path "1", hence the assumed scheme
  // below.
  if (startsWithSchemeAndSlashes(trimmed)) return parseUrl(trimmed);
  while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
  return parseUrl(std::string(assumedScheme) + "://" + std::string(trimmed));
}

void useSocketScheme(Url& url) {
  if (url.scheme == "http") url.setScheme("ws");
  if (url.scheme == "https") url.setScheme("wss");
}

void useHttpScheme(Url& url) {
  if (url.scheme == "ws") url.setScheme("http");
  if (url.scheme == "wss") url.setScheme("https");
}

std::string socketPath(std::string_view path) {
  if (path.empty() || path == "/") return "/ws";
  if (endsWithIgnoringCase(path, "/ws") || endsWithIgnoringCase(path, "/ws/")) return std::string(path);
  // One final slash goes first, so "/rooms/" gives "/rooms/ws" and not "/rooms//ws".
  if (path.back() == '/') path.remove_suffix(1);
  return std::string(path) + "/ws";
}

}  // namespace lumenfall::core
