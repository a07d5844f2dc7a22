#include "client/core/room_service_address.h"

#include "client/core/url.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {
namespace {

bool isLocalHost(std::string host) {
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view suffix = ".localhost";
  const bool localhostSubdomain =
      host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
  return host == "localhost" || localhostSubdomain || host == "127.0.0.1" || host == "0.0.0.0" || host == "::1";
}

bool endsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() < lowerSuffix.size()) return false;
  const auto tail = text.substr(text.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != lowerSuffix[i]) return false;
  }
  return true;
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
  if (origin && (origin->scheme == "http" || origin->scheme == "https") && !isLocalHost(origin->hostname())) {
    return origin->origin();
  }
  return std::string(builtInRoomServiceAddress());
}

std::string webSocketBase(std::string_view httpBase) {
  if (httpBase.substr(0, 5) == "http:") return "ws:" + std::string(httpBase.substr(5));
  if (httpBase.substr(0, 6) == "https:") return "wss:" + std::string(httpBase.substr(6));
  return std::string(httpBase);
}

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
  return text.substr(i, 3) == "://";
}

std::optional<std::string> normalizeRoomServerAddress(std::string_view text, std::string_view defaultAddress) {
  std::string_view trimmed = core::trimWhiteSpace(text);
  if (trimmed.empty()) return std::string(defaultAddress);
  std::string candidate;
  if (startsWithSchemeAndSlashes(trimmed)) {
    candidate = trimmed;
  } else {
    while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
    candidate = "ws://" + std::string(trimmed);
  }
  auto url = core::parseUrl(candidate);
  if (!url) return std::nullopt;
  if (url->scheme == "http") url->setScheme("ws");
  if (url->scheme == "https") url->setScheme("wss");
  if (url->scheme != "ws" && url->scheme != "wss") return std::nullopt;
  if (url->hostname().empty()) return std::nullopt;

  const std::string path = url->pathname();
  if (path.empty() || path == "/") {
    url->setPathname("/ws");
  } else if (!endsWithIgnoringCase(path, "/ws") && !endsWithIgnoringCase(path, "/ws/")) {
    const std::string_view withoutSlash =
        path.back() == '/' ? std::string_view(path).substr(0, path.size() - 1) : std::string_view(path);
    url->setPathname(std::string(withoutSlash) + "/ws");
  }
  url->fragment.reset();
  return url->href();
}

}  // namespace lumenfall::core
