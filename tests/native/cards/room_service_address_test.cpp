// The room service's addresses: the base derived from the page origin and the normalisation of an
// address the player typed.
#include <gtest/gtest.h>

#include "client/core/room_service_address.h"

namespace lumenfall::core {
namespace {

TEST(RoomServiceAddressTest, HttpBaseIsThePageOriginUnlessLocal) {
  const std::string builtIn(builtInRoomServiceAddress());
  const std::pair<std::string_view, std::string> cases[] = {
      {"https://play.example.com", "https://play.example.com"},
      {"http://play.example.com:8080", "http://play.example.com:8080"},
      {"https://Play.Example.com:443", "https://play.example.com"},
      {"lumenfall://app", builtIn},
      {"http://localhost:5173", builtIn},
      {"http://LOCALHOST", builtIn},
      {"http://game.localhost", builtIn},
      {"http://127.0.0.1:8080", builtIn},
      {"http://0.0.0.0", builtIn},
      {"http://[::1]:8080", builtIn},
      {"http://127.0.0.2", "http://127.0.0.2"},
      {"file:///index.html", builtIn},
      {"null", builtIn},
      {"", builtIn},
  };
  for (const auto& [origin, base] : cases) EXPECT_EQ(roomServiceHttpBase(origin), base) << origin;
}

TEST(RoomServiceAddressTest, WebSocketBaseAndDefaultAddress) {
  EXPECT_EQ(webSocketBase("http://h:8787"), "ws://h:8787");
  EXPECT_EQ(webSocketBase("https://h"), "wss://h");
  // A scheme other than http or https comes back unchanged rather than failing.
  EXPECT_EQ(webSocketBase("ftp://h"), "ftp://h");
  EXPECT_EQ(defaultRoomProtocolAddress("https://play.example.com"), "wss://play.example.com/ws");
  EXPECT_FALSE(builtInRoomServiceAddress().empty());
}

TEST(RoomServiceAddressTest, NormalisesTypedAddresses) {
  const std::string_view fallback = "wss://default.example/ws";
  // An address without a scheme gets ws, not wss. The path gets /ws unless its last whole segment
  // is already ws in any letter case, so /news gets it and /WS/ stays as typed. One trailing slash
  // goes before appending, which turns /room// into /room//ws. The query stays after the path; a
  // fragment is dropped.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"", std::string(fallback)},
      {"  ", std::string(fallback)},
      {"example.com:8787", "ws://example.com:8787/ws"},
      {"//example.com", "ws://example.com/ws"},
      {"http://example.com", "ws://example.com/ws"},
      {"HTTPS://Example.com/", "wss://example.com/ws"},
      {"https://example.com:443/", "wss://example.com/ws"},
      {"ws://h/room", "ws://h/room/ws"},
      {"ws://h/room/", "ws://h/room/ws"},
      {"ws://h/room//", "ws://h/room//ws"},
      {"ws://h/ws", "ws://h/ws"},
      {"ws://h/WS/", "ws://h/WS/"},
      {"ws://h/x/ws?token=1#frag", "ws://h/x/ws?token=1"},
      {"ws://h?token=1", "ws://h/ws?token=1"},
      {"ws://h/news", "ws://h/news/ws"},
      {"ftp://h", std::nullopt},
      {"mailto:x", std::nullopt},
      {"ws://", std::nullopt},
      {"ws://exa mple", std::nullopt},
      {"ws://h:99999", std::nullopt},
      {"ws://user:pw@h/ws", std::nullopt},
  };
  for (const auto& [typed, expected] : cases) {
    const auto normalized = normalizeRoomServerAddress(typed, fallback);
    // A refused address becomes nullopt so that both outcomes fit one comparison; value() is
    // reached only when ok() holds.
    EXPECT_EQ(normalized.ok() ? std::optional(normalized.value()) : std::nullopt, expected) << typed;
  }
}

}  // namespace
}  // namespace lumenfall::core
