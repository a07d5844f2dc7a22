// The shared parts of the service address normalisers: the assumed scheme, the scheme pairs and the
// socket path.
#include <gtest/gtest.h>

#include "client/core/service_address.h"

namespace lumenfall::core {
namespace {

TEST(ServiceAddress, TypedTextTakesTheAssumedScheme) {
  const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
      {"  host.test:9000/x ", "ws", "ws://host.test:9000/x"},
      {"//host.test", "http", "http://host.test/"},
      {"HTTPS://Host.Test:443/a?q#f", "ws", "https://host.test/a?q#f"},
      {"ws+unix://x", "http", "ws+unix://x"},
      {"host:notaport", "ws", std::nullopt},
  };
  for (const auto& [typed, scheme, href] : cases) {
    const auto url = parseServiceAddress(typed, scheme);
    EXPECT_EQ(url ? std::optional(url->href()) : std::nullopt, href) << typed;
  }
}

TEST(ServiceAddress, SchemesPairUpAndOthersStay) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"http://h:8787/", "ws://h:8787/", "http://h:8787/"},
      {"https://h/", "wss://h/", "https://h/"},
      {"wss://h:443/", "wss://h/", "https://h/"},
      {"ftp://h/", "ftp://h/", "ftp://h/"},
  };
  for (const auto& [input, socket, http] : cases) {
    Url toSocket = *parseUrl(input);
    useSocketScheme(toSocket);
    EXPECT_EQ(toSocket.href(), socket) << input;
    Url toHttp = *parseUrl(input);
    useHttpScheme(toHttp);
    EXPECT_EQ(toHttp.href(), http) << input;
  }
}

TEST(ServiceAddress, SocketPathEndsInWsOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/ws"}, {"/", "/ws"}, {"/api", "/api/ws"}, {"/api/", "/api/ws"}, {"/WS", "/WS"}, {"/a/ws/", "/a/ws/"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(socketPath(path), expected) << path;
}

}  // namespace
}  // namespace lumenfall::core
