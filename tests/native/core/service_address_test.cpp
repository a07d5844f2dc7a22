// The service address value every reader of a typed address goes through, and the pieces it is read with:
// the assumed scheme, the scheme pairs and the socket path.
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

// One value for every form a player types: the HTTP base the /api paths hang off, the socket address and
// the card image endpoint all name the same server.
TEST(ServiceAddress, EveryTypedFormGivesTheSameServersForms) {
  struct Case {
    std::string_view typed;
    std::string_view httpBase;
    std::string_view socket;
    std::string_view image;
  };
  const Case cases[] = {
      {"127.0.0.1:8790", "http://127.0.0.1:8790", "ws://127.0.0.1:8790/ws",
       "http://127.0.0.1:8790/api/card-images/lf%2F1"},
      {"  127.0.0.1:8790/  ", "http://127.0.0.1:8790", "ws://127.0.0.1:8790/ws",
       "http://127.0.0.1:8790/api/card-images/lf%2F1"},
      {"ws://h:1/ws/", "http://h:1", "ws://h:1/ws/", "http://h:1/api/card-images/lf%2F1"},
      {"ws://h:1/ws", "http://h:1", "ws://h:1/ws", "http://h:1/api/card-images/lf%2F1"},
      {"https://h/", "https://h", "wss://h/ws", "https://h/api/card-images/lf%2F1"},
      {"wss://H:443/game/WS?x=1#f", "https://h/game", "wss://h/game/WS", "https://h/game/api/card-images/lf%2F1"},
      {"http://h/game/", "http://h/game", "ws://h/game/ws", "http://h/game/api/card-images/lf%2F1"},
      {"http://h/api/cards", "http://h", "ws://h/api/cards/ws", "http://h/api/card-images/lf%2F1"},
      {"//h:8787", "http://h:8787", "ws://h:8787/ws", "http://h:8787/api/card-images/lf%2F1"},
  };
  for (const Case& c : cases) {
    const auto address = ServiceAddress::parse(c.typed, "ws");
    ASSERT_TRUE(address.ok()) << c.typed;
    EXPECT_EQ(address->httpBase(), c.httpBase) << c.typed;
    EXPECT_EQ(address->socketAddress(true), c.socket) << c.typed;
    EXPECT_EQ(address->imageEndpoint("lf/1"), c.image) << c.typed;
    EXPECT_EQ(address->imageEndpoint(""), "") << c.typed;
  }
}

// A user name or password is refused, whatever else is right, so it is never kept, shown or sent.
TEST(ServiceAddress, RefusesWhatNamesNoServiceAndAnyCredentials) {
  const std::pair<std::string_view, AddressProblem> cases[] = {
      {"user:pass@h:8787", AddressProblem::Credentials},
      {"https://user@h/", AddressProblem::Credentials},
      {"ws://:secret@h/ws", AddressProblem::Credentials},
      {"ftp://h", AddressProblem::Scheme},
      {"file:///tmp/x", AddressProblem::Scheme},
      {"ws://", AddressProblem::NotUrl},
      {"h:99999", AddressProblem::NotUrl},
      {"ws://exa mple", AddressProblem::NotUrl},
  };
  for (const auto& [typed, problem] : cases) {
    const auto address = ServiceAddress::parse(typed, "ws");
    ASSERT_FALSE(address.ok()) << typed;
    EXPECT_EQ(address.error(), problem) << typed;
  }
}

}  // namespace
}  // namespace lumenfall::core
