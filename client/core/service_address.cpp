#include "client/core/service_address.h"

#include "client/core/room_service_address.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {
namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() < lowerSuffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != lowerSuffix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Url> parseServiceAddress(std::string_view text, std::string_view assumedScheme) {
  std::string_view trimmed = trimWhiteSpace(text);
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
  if (path.back() == '/') path.remove_suffix(1);
  return std::string(path) + "/ws";
}

}  // namespace lumenfall::core
