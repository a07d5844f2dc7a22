#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/cards/card_image_address.h"
#include "client/core/allowed_image_origin.h"
#include "host/card_images/image_request.h"
#include "host/card_images/image_source.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::testing {
namespace {

using host::card_images::CardImageCache;
using host::card_images::ImageResponse;

// Three servers a source could be sent on to: the allowed origin, the same host name on another port,
// and another host. All three are trusted and resolvable, so a refusal can only come from the origin rule.
class CardImageRedirectTest : public CardImageCacheTest {
 protected:
  CardImageRedirectTest() : otherPort_(server_.hostName()), otherHost_("elsewhere.test") {
    auto policy = this->policy();
    policy.trustAnchorsPem = server_.certificatePem() + otherPort_.certificatePem() + otherHost_.certificatePem();
    policy.resolve = {server_.resolveEntry(), otherPort_.resolveEntry(), otherHost_.resolveEntry()};
    cache_ = std::make_unique<CardImageCache>(
        [dir = dataDir_] { return lumenfall::core::Result<std::filesystem::path>(dir); }, policy);
  }

  LoopbackHttpsServer otherPort_;
  LoopbackHttpsServer otherHost_;
};

// One hop of a chain: the server that answers it and how the previous hop's Location names it ("" for a
// relative address).
struct Hop {
  LoopbackHttpsServer* server;
  std::string prefix;
};

struct Chain {
  std::string name;
  std::vector<Hop> hops;  // the first is the requested source on the allowed origin
  // The first hop off the origin, never asked; none when the chain ends in a stored image.
  std::optional<std::size_t> refusedAt;
};

TEST_F(CardImageRedirectTest, EveryHopStaysOnTheAllowedOrigin) {
  const std::string port = std::to_string(server_.port());
  const std::string allowed = server_.origin();
  const Hop start{&server_, allowed};
  const std::vector<Chain> chains = {
      {"relative, same origin", {start, {&server_, ""}}, std::nullopt},
      {"absolute, same origin", {start, {&server_, allowed}, {&server_, allowed}}, std::nullopt},
      {"same origin in capitals", {start, {&server_, "HTTPS://IMAGES.TEST:" + port}}, std::nullopt},
      {"same host name, another port", {start, {&otherPort_, otherPort_.origin()}}, 1},
      {"another host, same port", {start, {&server_, "https://127.0.0.1:" + port}}, 1},
      {"another host and port", {start, {&otherHost_, otherHost_.origin()}}, 1},
      {"plain http, same host and port", {start, {&server_, "http://" + server_.hostName() + ":" + port}}, 1},
      {"credentials on the allowed origin", {start, {&server_, "https://user@" + server_.hostName() + ":" + port}}, 1},
      {"away and back", {start, {&otherPort_, otherPort_.origin()}, {&server_, allowed}}, 1},
      {"on the origin, then away", {start, {&server_, ""}, {&otherHost_, otherHost_.origin()}}, 2},
  };
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const Chain& chain = chains[c];
    const auto path = [c](std::size_t hop) { return "/chain" + std::to_string(c) + "/" + std::to_string(hop); };
    for (std::size_t i = 0; i < chain.hops.size(); ++i) {
      if (i + 1 == chain.hops.size()) {
        chain.hops[i].server->route(path(i), {200, "image/png", images::png(), {}, {}});
      } else {
        const Hop& next = chain.hops[i + 1];
        chain.hops[i].server->route(path(i),
                                    {302, "text/plain", "moved", {{"Location", next.prefix + path(i + 1)}}, {}});
      }
    }
    const std::string id = "LF-R" + std::to_string(c);
    const ImageResponse response = request(id, allowed + path(0));
    const std::string body = bodyText(response);
    const bool stored = std::filesystem::exists(cacheDir() / (id + ".png"));
    if (!chain.refusedAt) {
      EXPECT_EQ(response.status, 200) << chain.name << ": " << body;
      EXPECT_EQ(body, images::png()) << chain.name;
      EXPECT_TRUE(stored) << chain.name;
    } else {
      EXPECT_EQ(response.status, 502) << chain.name;
      EXPECT_EQ(body, "image source is not allowed") << chain.name;
      EXPECT_FALSE(stored) << chain.name;
      const std::size_t refused = *chain.refusedAt;
      EXPECT_EQ(chain.hops[refused].server->hits(path(refused)), 0) << chain.name;
      for (std::size_t i = 0; i < refused; ++i) EXPECT_EQ(chain.hops[i].server->hits(path(i)), 1) << chain.name;
    }
  }
  // Nothing but stored images: no temporary file was left by a refusal.
  for (const std::string& name : cacheFiles()) EXPECT_TRUE(name.ends_with(".png") && name[0] != '.') << name;
  EXPECT_EQ(otherPort_.totalHits(), 0);
  EXPECT_EQ(otherHost_.totalHits(), 0);
}

TEST(CardImageOriginAgreement, HostAndClientTakeTheSameSources) {
  const std::string origin(kAllowedImageOrigin);
  const std::string host = origin.substr(std::string("https://").size());
  std::string upperHost;
  for (const char c : host) upperHost += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  std::string mixedHost = host;
  mixedHost[0] = static_cast<char>(mixedHost[0] - 'a' + 'A');
  const std::pair<std::string, bool> cases[] = {
      {"https://" + host + "/a.png", true},      {"HTTPS://" + host + "/a.png", true},
      {"Https://" + upperHost + "/a.png", true}, {"https://" + mixedHost + "/a.png", true},
      {"https://" + host + ":443/a.png", true},  {"HTTPS://" + upperHost + ":443/a.png", true},
      {"https://" + host + ":0443/a.png", true}, {"https://" + host + ":/a.png", true},
      {"https://" + host + ":80/a.png", false},  {"https://" + upperHost + ":8443/a.png", false},
      {"HTTP://" + upperHost + "/a.png", false}, {"http://" + host + ":443/a.png", false},
      {"https://" + host + "./a.png", false},    {"https://USER@" + upperHost + "/a.png", false},
  };
  for (const auto& [source, allowed] : cases) {
    EXPECT_EQ(host::card_images::isAllowedImageSource(source, kAllowedImageOrigin), allowed) << "host: " << source;
    EXPECT_EQ(cards::isAllowedImageSource(source), allowed) << "client: " << source;
  }
  // The host takes the origin itself in any letter case, with its default port written or not.
  for (const std::string& written : {"HTTPS://" + upperHost, origin + ":443", "https://" + mixedHost}) {
    EXPECT_TRUE(host::card_images::isAllowedImageSource(origin + "/a.png", written)) << written;
    EXPECT_FALSE(host::card_images::isAllowedImageSource(origin + ":8443/a.png", written)) << written;
  }
}

}  // namespace
}  // namespace lumenfall::testing
