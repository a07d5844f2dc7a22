// When a card image is loaded through the host's image cache.
#include <gtest/gtest.h>

#include "client/cards/card_image_address.h"
#include "client/platform/fake/fake_host_bridge.h"

namespace lumenfall::cards {
namespace {

// The scheme must be https and the host must match as a whole, ignoring case. Port 443 may be
// written out, but another port, a user or password, a longer host, a relative path or an
// unreadable address is refused.
TEST(CardImageAddressTest, AllowedSourcesAreOnTheImageOriginOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://images.lumenfall.cn/cards/a.png?v=2", true},
      {"https://IMAGES.lumenfall.cn:443/a.png", true},
      {"https://images.lumenfall.cn", true},
      {"http://images.lumenfall.cn/a.png", false},
      {"https://images.lumenfall.cn:8443/a.png", false},
      {"https://user@images.lumenfall.cn/a.png", false},
      {"https://:pw@images.lumenfall.cn/a.png", false},
      {"https://images.lumenfall.cn.evil.example/a.png", false},
      {"/cards/a.png", false},
      {"", false},
      {"https://[::1", false},
  };
  for (const auto& [source, allowed] : cases) EXPECT_EQ(isAllowedImageSource(source), allowed) << source;
}

TEST(CardImageAddressTest, UsesTheCacheSchemeOnlyWhenEveryConditionHolds) {
  platform::FakeHostBridge bridge;
  const std::optional<std::string> source = "https://images.lumenfall.cn/a b+c&d=e.png";
  const std::optional<std::string> fallback = "http://h/api/card-images/a";
  // The source travels as one query value, so its own reserved characters are escaped: a space
  // becomes %20, the plus %2B, & %26 and = %3D.
  EXPECT_EQ(cardImageAddress(&bridge, "lf1-001", fallback, source),
            "lmimg://localhost/lf1-001?src=https%3A%2F%2Fimages.lumenfall.cn%2Fa%20b%2Bc%26d%3De.png");
  // Without a host bridge nobody answers the cache scheme, so the fallback is used.
  EXPECT_EQ(cardImageAddress(nullptr, "lf1-001", fallback, source), fallback);
  // Ids the host refuses are never put into an address: they load from the fallback.
  const std::string refusedIds[] = {"bad id", "a..b", "..", "a/b", std::string(129, 'x')};
  for (const std::string& id : refusedIds) {
    EXPECT_EQ(cardImageAddress(&bridge, id, fallback, source), fallback) << id;
  }
  // The longest accepted id has 128 characters; the 129 above are one too many.
  EXPECT_EQ(
      cardImageAddress(&bridge, std::string(128, 'x'), fallback, source),
      "lmimg://localhost/" + std::string(128, 'x') + "?src=https%3A%2F%2Fimages.lumenfall.cn%2Fa%20b%2Bc%26d%3De.png");
  EXPECT_EQ(cardImageAddress(&bridge, "lf1-001", fallback, std::nullopt), fallback);
  // A source on another origin is dropped, not passed through: with no fallback either, there is
  // no address at all.
  EXPECT_EQ(cardImageAddress(&bridge, "lf1-001", std::nullopt, "https://elsewhere.example/a.png"), std::nullopt);
}

}  // namespace
}  // namespace lumenfall::cards
