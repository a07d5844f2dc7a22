// The GET of an image source through a fresh libcurl handle, with the cache's limits; redirects are
// followed only while they stay on the allowed origin.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/core/result.h"

namespace lumenfall::host::card_images {

inline constexpr std::size_t kMaxImageBytes = std::size_t{16} * 1024 * 1024;

// Where images may come from and how they are fetched. The host builds it from the compiled origin;
// tests build their own with a loopback origin and their own certificate.
struct DownloadPolicy {
  std::string allowedOrigin;
  // PEM certificates that are the only trust anchors; none means the system's store.
  std::optional<std::string> trustAnchorsPem;
  // libcurl "HOST:PORT:ADDRESS" entries, so a test host name can resolve to loopback.
  std::vector<std::string> resolve;
  std::chrono::milliseconds wholeDownload{60'000};
  std::chrono::milliseconds connect{30'000};
  long maxRedirects = 5;
};

// The body of a 200 answer, read through a cap one byte above the limit, or the error text. Every hop
// must be an allowed image source; a redirect anywhere else answers "image source is not allowed".
lumenfall::core::Result<std::string> downloadImage(const DownloadPolicy& policy, const std::string& source);

}  // namespace lumenfall::host::card_images
