// Image sources with control characters, raw or percent-encoded, anywhere in the address: the host and
// the client refuse every one of them, and the host never fetches a part of one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/cards/card_image_address.h"
#include "client/core/allowed_image_origin.h"
#include "host/card_images/image_request.h"
#include "host/card_images/image_source.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::testing {
namespace {

struct Control {
  std::string name;
  std::string raw;      // the character as UTF-8
  std::string encoded;  // its percent-encoded UTF-8
};

const std::vector<Control>& controls() {
  static const std::vector<Control> all{
      {"NUL", std::string(1, '\0'), "%00"},
      {"SOH", "\x01", "%01"},
      {"TAB", "\t", "%09"},
      {"LF", "\n", "%0A"},
      {"CR", "\r", "%0d"},
      {"ESC", "\x1B", "%1B"},
      {"US", "\x1F", "%1F"},
      {"DEL", "\x7F", "%7F"},
      {"PAD", "\xC2\x80", "%C2%80"},
      {"NEL", "\xC2\x85", "%c2%85"},
      {"APC", "\xC2\x9F", "%C2%9F"},
  };
  return all;
}

std::vector<std::pair<std::string, std::string>> writtenForms(const Control& control) {
  return {{"raw", control.raw}, {"encoded", control.encoded}};
}

// An address with every part written out and a mark where a character goes: before the scheme, inside
// the scheme, the user-less authority, the host, after the host, the port, the path, the query, the
// fragment and at the very end.
std::vector<std::pair<std::string, std::string>> places(const std::string& host) {
  return {
      {"before the scheme", "@https://" + host + ":443/cards/a.png?v=2#top"},
      {"scheme", "ht@tps://" + host + ":443/cards/a.png?v=2#top"},
      {"after the scheme", "https:@//" + host + ":443/cards/a.png?v=2#top"},
      {"host start", "https://@" + host + ":443/cards/a.png?v=2#top"},
      {"host", "https://" + host.substr(0, 3) + "@" + host.substr(3) + ":443/cards/a.png?v=2#top"},
      {"host end", "https://" + host + "@:443/cards/a.png?v=2#top"},
      {"port", "https://" + host + ":4@43/cards/a.png?v=2#top"},
      {"path start", "https://" + host + ":443/@cards/a.png?v=2#top"},
      {"path", "https://" + host + ":443/cards/a@.png?v=2#top"},
      {"path end", "https://" + host + ":443/cards/a.png@?v=2#top"},
      {"query", "https://" + host + ":443/cards/a.png?v=@2#top"},
      {"fragment", "https://" + host + ":443/cards/a.png?v=2#t@op"},
      {"end", "https://" + host + ":443/cards/a.png?v=2#top@"},
  };
}

std::string placed(std::string address, const std::string& text) {
  return address.replace(address.find('@'), 1, text);
}

TEST(CardImageSourceControlCharacters, AreRefusedRawOrEncodedInEveryPart) {
  const std::string origin(kAllowedImageOrigin);
  const std::string host = origin.substr(std::string("https://").size());
  for (const auto& [place, address] : places(host)) {
    // Without a character the address is a good source, so each refusal below is the character's.
    ASSERT_TRUE(host::card_images::isAllowedImageSource(placed(address, ""), origin)) << place;
    ASSERT_TRUE(cards::isAllowedImageSource(placed(address, ""))) << place;
    for (const Control& control : controls()) {
      for (const auto& [form, written] : writtenForms(control)) {
        const std::string source = placed(address, written);
        EXPECT_FALSE(host::card_images::isAllowedImageSource(source, origin))
            << "host: " << control.name << " " << form << " in " << place;
        EXPECT_FALSE(cards::isAllowedImageSource(source))
            << "client: " << control.name << " " << form << " in " << place;
      }
    }
  }
}

TEST(CardImageSourceControlCharacters, OrdinaryEscapesAndTextStayAllowed) {
  const std::string origin(kAllowedImageOrigin);
  for (const std::string path :
       {"/a%20b.png", "/%2500.png", "/%C3%A9.png", "/\xC3\xA9.png", "/a%2.png", "/a.png%", "/%C2%A0.png", "/%7E.png"}) {
    EXPECT_TRUE(host::card_images::isAllowedImageSource(origin + path, origin)) << "host: " << path;
    EXPECT_TRUE(cards::isAllowedImageSource(origin + path)) << "client: " << path;
  }
}

using CardImageControlCharacterRequestTest = CardImageCacheTest;

// The request way in: the source arrives percent-encoded in the lmimg address (as the client writes it)
// or with the character raw in the address; either way nothing is fetched and nothing is stored.
TEST_F(CardImageControlCharacterRequestTest, SourcesWithAControlCharacterAreNeverFetched) {
  server_.route("/a.png", {200, "image/png", images::png(), {}, {}});
  const std::string good = server_.url("/a.png");
  ASSERT_EQ(request("LF01-000", good).status, 200) << "the source itself is fine";
  const std::string address = server_.origin() + "/a.png@?v=1";
  int id = 0;
  for (const Control& control : controls()) {
    for (const auto& [form, inSource] : writtenForms(control)) {
      const std::string source = placed(address, inSource);
      const std::string name = control.name + " " + form;
      const std::string imageId = "LF01-" + std::to_string(++id);
      const auto answered = request(imageId, source);
      EXPECT_EQ(answered.status, 502) << name;
      EXPECT_EQ(bodyText(answered), "image source is not allowed") << name;
    }
    // The character left raw in the lmimg address itself (when it is one byte).
    if (control.raw.size() == 1) {
      const std::string uri = "lmimg://localhost/LF01-" + std::to_string(++id) +
                              "?src=" + encode(server_.origin() + "/a.png") + control.raw + "%3Fv%3D1";
      const auto answered = host::card_images::answerImageRequest(cache(), uri);
      EXPECT_EQ(answered.status, 502) << control.name << " raw in the image address";
      EXPECT_EQ(bodyText(answered), "image source is not allowed") << control.name << " raw in the image address";
    }
  }
  EXPECT_EQ(server_.hits("/a.png"), 1);
  EXPECT_EQ(cacheFiles(), std::vector<std::string>{"LF01-000.png"});
}

}  // namespace
}  // namespace lumenfall::testing
