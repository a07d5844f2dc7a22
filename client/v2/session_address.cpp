#include "client/v2/session_address.h"

#include "client/core/room_service_address.h"
#include "client/core/url.h"
#include "client/core/value_checks.h"

namespace lumenfall::v2 {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() < lowerSuffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (lower(tail[i]) != lowerSuffix[i]) return false;
  }
  return true;
}

std::string socketPath(std::string path) {
  if (path.empty() || path == "/") return "/ws";
  if (endsWithIgnoringCase(path, "/ws") || endsWithIgnoringCase(path, "/ws/")) return path;
  if (path.back() == '/') path.pop_back();
  return path + "/ws";
}

}  // namespace

std::variant<std::string, V2AddressRefusal> normalizeV2ServerUrl(std::string_view text,
                                                                 std::string_view defaultAddress) {
  std::string_view trimmed = core::trimWhiteSpace(text);
  if (trimmed.empty()) trimmed = core::trimWhiteSpace(defaultAddress);
  std::string candidate;
  if (core::startsWithSchemeAndSlashes(trimmed)) {
    candidate = trimmed;
  } else {
    while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
    candidate = "ws://" + std::string(trimmed);
  }
  auto url = core::parseUrl(candidate);
  if (!url) return V2AddressRefusal{std::string(kAddressNotUrlText)};
  if (url->scheme == "http" && !url->setScheme("ws")) return V2AddressRefusal{std::string(kAddressSchemeText)};
  if (url->scheme == "https" && !url->setScheme("wss")) return V2AddressRefusal{std::string(kAddressSchemeText)};
  if (url->scheme != "ws" && url->scheme != "wss") return V2AddressRefusal{std::string(kAddressSchemeText)};
  if (url->hostname().empty()) return V2AddressRefusal{std::string(kAddressNoHostText)};
  url->setPathname(socketPath(url->pathname()));
  url->query.reset();
  url->fragment.reset();
  return url->href();
}

}  // namespace lumenfall::v2
