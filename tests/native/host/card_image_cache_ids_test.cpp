/*
 * Checks how ids are derived from the file names in the cache directory, and what is answered when
 * that directory is missing or cannot be located.
 */
#include <gtest/gtest.h>

#include "host/card_images/card_image_commands.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::testing {
namespace {

using host::card_images::CardImageCache;
using host::card_images::cardImageCacheIds;
using host::card_images::Json;

using CardImageCacheIdsTest = CardImageCacheTest;

// Both LF02-010 files give one id, and LF01-001 comes first although it was seeded later. Every
// other name must be skipped, among them a partial download, an unlisted extension and a byte that
// is not valid UTF-8.
TEST_F(CardImageCacheIdsTest, ListsEachValidIdOnceSorted) {
  seed("LF02-010.png", images::png());
  seed("LF02-010.jpg", images::jpeg());
  seed("LF01-001.avif", images::avif("avif", ""));
  seed(".LF03-001.png.77-1.part", images::png());
  seed("LF04-001.gif", "GIF89a");
  seed("-bad.png", images::png());
  seed("LF..05.webp", images::webp());
  seed("LF06-001.png.bak", images::png());
  seed("noext", "x");
  seed("bad\xff.png", images::png());
  const auto answer = cardImageCacheIds(cache());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, Json::parse(R"(["LF01-001","LF02-010"])"));
}

TEST_F(CardImageCacheIdsTest, MissingDirectoryIsEmpty) {
  const auto answer = cardImageCacheIds(cache());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, Json::array());
}

TEST_F(CardImageCacheIdsTest, UnavailableDataDirectoryFails) {
  // The directory lookup itself fails here, which must be reported as an error and not as an empty
  // list.
  const CardImageCache homeless(
      []() -> lumenfall::core::Result<std::filesystem::path> { return lumenfall::core::fail("no home directory"); },
      policy());
  const auto answer = cardImageCacheIds(homeless);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "app data directory unavailable: no home directory");
}

}  // namespace
}  // namespace lumenfall::testing
