// A cache in a fresh temporary data directory, allowed to download only from a loopback test server.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "host/card_images/card_image_cache.h"
#include "host/card_images/image_request.h"
#include "tests/native/host/loopback_https_server.h"

namespace lumenfall::testing {

namespace images {

// The eight signature bytes, then 'p' up to `size`. A smaller `size` is raised to 8 so the
// signature stays whole.
inline std::string png(std::size_t size = 64) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes.resize(std::max<std::size_t>(size, 8), 'p');
  return bytes;
}
inline std::string jpeg() {
  return std::string("\xff\xd8\xff\xe0jpeg body", 13);
}
inline std::string webp() {
  // The explicit length keeps the zero bytes of the size field, which would otherwise end the
  // string after five characters: 4 + 4 + 4 + 8 = 20.
  return std::string("RIFF\x10\x00\x00\x00WEBPVP8 body", 20);
}
// An "ftyp" box of `boxSize` bytes with this major brand and these compatible brands.
inline std::string avif(const std::string& major, const std::string& compatible, std::uint32_t boxSize = 0) {
  // The four spaces hold the place of the box size. "mif1" with "miafavif" makes 4 + 4 + 4 + 4 + 8
  // = 24 bytes, which a `boxSize` of 0 selects; another value is written as given, so a test can
  // declare a size that differs from the real one.
  std::string body = "    ftyp" + major + std::string(4, '\0') + compatible;
  if (boxSize == 0) boxSize = static_cast<std::uint32_t>(body.size());
  // Big-endian: 24 becomes 00 00 00 18.
  body[0] = static_cast<char>(boxSize >> 24);
  body[1] = static_cast<char>(boxSize >> 16);
  body[2] = static_cast<char>(boxSize >> 8);
  body[3] = static_cast<char>(boxSize);
  return body + "mdat";
}

}  // namespace images

// The answer's body as text: the error text or downloaded bytes, or everything the cache file holds.
inline std::string bodyText(const host::card_images::ImageResponse& response) {
  if (const auto* text = std::get_if<std::string>(&response.body)) return *text;
  const auto& file = std::get<host::platform::FileBody>(response.body);
  std::string bytes;
  char block[64 * 1024];
  for (off_t at = 0;;) {
    // pread takes its own offset, so the descriptor's position neither matters nor moves and a
    // response can be read twice. A read error ends the loop like end of file.
    const ssize_t n = ::pread(file.descriptor(), block, sizeof block, at);
    if (n <= 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

class CardImageCacheTest : public ::testing::Test {
 protected:
  CardImageCacheTest() {
    std::random_device random;
    dataDir_ = std::filesystem::temp_directory_path() / ("lumenfall-card-images-" + std::to_string(random()));
    std::filesystem::create_directories(dataDir_);
  }
  ~CardImageCacheTest() override {
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
  }

  host::card_images::DownloadPolicy policy() const {
    host::card_images::DownloadPolicy policy;
    policy.allowedOrigin = server_.origin();
    policy.trustAnchorsPem = server_.certificatePem();
    policy.resolve = {server_.resolveEntry()};
    return policy;
  }

  // Made on first use, which may come from several request threads at once.
  host::card_images::CardImageCache& cache() {
    // The lock covers creation, not later use of the returned reference. A cache that a derived
    // fixture has already put in `cache_` is kept.
    std::lock_guard guard(cacheLock_);
    if (!cache_) {
      cache_ = std::make_unique<host::card_images::CardImageCache>(
          [dir = dataDir_] { return lumenfall::core::Result<std::filesystem::path>(dir); }, policy());
    }
    return *cache_;
  }

  std::filesystem::path cacheDir() const { return dataDir_ / "card-images"; }

  void seed(const std::string& name, const std::string& bytes) {
    // A test may seed before the cache has made its directory.
    std::filesystem::create_directories(cacheDir());
    std::ofstream(cacheDir() / name, std::ios::binary) << bytes;
  }

  host::card_images::ImageResponse request(const std::string& id, const std::string& source) {
    return host::card_images::answerImageRequest(cache(), "lmimg://localhost/" + id + "?src=" + encode(source));
  }

  static std::string encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would be invalid for isalnum and give a negative index
    // into `hex`. ':' (0x3A) becomes %3A.
    for (unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out.push_back(static_cast<char>(c));
      } else {
        out += {'%', hex[c >> 4], hex[c & 15]};
      }
    }
    return out;
  }

  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    // A missing directory gives an empty list instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cacheDir(), error)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, and tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  LoopbackHttpsServer server_;
  std::filesystem::path dataDir_;
  std::mutex cacheLock_;
  std::unique_ptr<host::card_images::CardImageCache> cache_;
};

}  // namespace lumenfall::testing
