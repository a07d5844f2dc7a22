/*
 * Checks the rules behind card image requests as plain function calls, with no server or cache
 * directory. Tables of inputs go through detectImageKind, isAllowedImageSource and
 * decodeImageAddressPart, and the order of kImageKinds is pinned. Only the byte builders are
 * borrowed from the fixture header.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/card_images/image_kind.h"
#include "host/card_images/image_request.h"
#include "host/card_images/image_source.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::host::card_images {
namespace {

namespace images = lumenfall::testing::images;

struct KindCase {
  std::string name;
  std::string body;
  std::string extension;  // empty: not an image
};

TEST(CardImageKind, ComesFromTheFirstBytes) {
  // png(8) is the bare signature, and one byte less is no longer a PNG. The AVIF boxes here are 16
  // bytes plus the compatible brands: a declared 15 is too small, 400 runs past the body, and with
  // 20 the "avif" appended after the box must not count as a brand.
  const KindCase cases[] = {
      {"png", images::png(8), "png"},
      {"short png", images::png(8).substr(0, 7), ""},
      {"jpeg", images::jpeg(), "jpg"},
      {"bare jpeg marker", std::string("\xff\xd8\xff", 3), "jpg"},
      {"webp", images::webp(), "webp"},
      {"riff but not webp", std::string("RIFF\0\0\0\0WAVE", 12), ""},
      {"avif major", images::avif("avif", ""), "avif"},
      {"avis major", images::avif("avis", ""), "avif"},
      {"avif compatible", images::avif("mif1", "miafavif"), "avif"},
      {"avif brand beyond the box", images::avif("mif1", "miaf", 20) + "avif", ""},
      {"box size too small", images::avif("avif", "", 15), ""},
      {"box size beyond the body", images::avif("avif", "", 400), ""},
      {"heic", images::avif("heic", "mif1heic"), ""},
      {"html", "<html>not an image</html>", ""},
  };
  for (const KindCase& c : cases) {
    const auto kind = detectImageKind(c.body);
    EXPECT_EQ(kind ? std::string(kind->extension) : "", c.extension) << c.name;
  }
}

TEST(CardImageKind, ProbeOrderAndMediaTypes) {
  // An assertion, not an expectation, so the indexing below does not run past a shorter table.
  ASSERT_EQ(kImageKinds.size(), 4u);
  EXPECT_EQ(kImageKinds[0].mediaType, "image/png");
  EXPECT_EQ(kImageKinds[1].mediaType, "image/jpeg");
  EXPECT_EQ(kImageKinds[2].mediaType, "image/webp");
  EXPECT_EQ(kImageKinds[3].mediaType, "image/avif");
}

struct SourceCase {
  std::string source;
  bool allowed;
};

TEST(CardImageSource, OnlyTheOriginsHostOnItsPortWithoutCredentials) {
  const SourceCase cases[] = {
      {"https://images.lumenfall.cn/cards/LF01-001.png?v=2", true},
      {"https://images.lumenfall.cn:443/a.png", true},
      {"https://images.lumenfall.cn:8443/a.png", false},
      {"http://images.lumenfall.cn/a.png", false},
      {"https://other.lumenfall.cn/a.png", false},
      {"https://images.lumenfall.cn.evil.example/a.png", false},
      {"https://user@images.lumenfall.cn/a.png", false},
      {"https://user:pw@images.lumenfall.cn/a.png", false},
      {"https://:pw@images.lumenfall.cn/a.png", false},
      {"images.lumenfall.cn/a.png", false},
      {"", false},
      {"not a url", false},
  };
  // The origin is given without a port, so :443 matches as the https default and :8443 does not.
  for (const SourceCase& c : cases) {
    EXPECT_EQ(isAllowedImageSource(c.source, "https://images.lumenfall.cn"), c.allowed) << c.source;
  }
}

struct DecodeCase {
  std::string text;
  // Empty when the text must be refused as a whole.
  std::optional<std::string> decoded;
};

TEST(CardImageRequest, DecodesPlusAndPercentEscapesIntoUtf8) {
  // Refused are escapes with bad or missing digits and bytes that are not valid UTF-8: FF occurs
  // in no sequence, and C0 AF is an overlong form of "/". A properly escaped slash does decode, so
  // callers must check the result.
  const DecodeCase cases[] = {
      {"LF01-001", "LF01-001"},      {"a+b", "a b"},        {"a%2Fb", "a/b"},
      {"%E6%97%A5", "\xE6\x97\xA5"}, {"%zz", std::nullopt}, {"abc%4", std::nullopt},
      {"abc%", std::nullopt},        {"%FF", std::nullopt}, {"%C0%AF", std::nullopt},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decodeImageAddressPart(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace lumenfall::host::card_images
