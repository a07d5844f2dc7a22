/*
 * Picks the room service's HTTP base from the page's origin or the build, and turns a base or a
 * typed address into a socket address. Typed text goes through ServiceAddress, while webSocketBase
 * and defaultRoomProtocolAddress only edit the text they are given.
 */
#include "client/core/room_service_address.h"

#include "client/core/service_address.h"
#include "client/core/url.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {
namespace {

bool isLocalHost(std::string host) {
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The parser writes an IPv6 host in brackets, so "[::1]" is compared as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view suffix = ".localhost";
  const bool localhostSubdomain =
      host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
  return host == "localhost" || localhostSubdomain || host == "127.0.0.1" || host == "0.0.0.0" || host == "::1";
}

}  // namespace

std::string_view builtInRoomServiceAddress() {
#ifdef LUMENFALL_ROOM_SERVICE
  return LUMENFALL_ROOM_SERVICE;
#else
  return "http://127.0.0.1:8787";
#endif
}

std::string roomServiceHttpBase(std::string_view locationOrigin) {
  const auto origin = core::parseUrl(locationOrigin);
  // Text that is no URL also falls through to the built-in address.
  if (origin && (origin->scheme == "http" || origin->scheme == "https") && !isLocalHost(origin->hostname())) {
    return origin->origin();
  }
  return std::string(builtInRoomServiceAddress());
}

// The prefixes are matched in lower case, and text with another start comes back unchanged.
std::string webSocketBase(std::string_view httpBase) {
  if (httpBase.substr(0, 5) == "http:") return "ws:" + std::string(httpBase.substr(5));
  if (httpBase.substr(0, 6) == "https:") return "wss:" + std::string(httpBase.substr(6));
  return std::string(httpBase);
}

// Pass a base without a final "/", since "/ws" is appended as it is.
std::string defaultRoomProtocolAddress(std::string_view httpBase) {
  return webSocketBase(httpBase) + "/ws";
}

bool startsWithSchemeAndSlashes(std::string_view text) {
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !isAlpha(text[0])) return false;
  std::size_t i = 1;
  while (i < text.size() && (isAlpha(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                             text[i] == '.' || text[i] == '-')) {
    ++i;
  }
  // In "host:1" the scan stops at ":" and finds ":1", so a host with a port does not count as a
  // scheme.
  return text.substr(i, 3) == "://";
}

Result<std::string, AddressProblem> normalizeRoomServerAddress(std::string_view text, std::string_view defaultAddress) {
  // The default is returned as given, without being normalised.
  if (core::trimWhiteSpace(text).empty()) return std::string(defaultAddress);
  auto address = ServiceAddress::parse(text, "ws");
  if (!address) return fail(address.error());
  return address->socketAddress(false);
}

}  // namespace lumenfall::core
