#include "host/card_images/image_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "host/card_images/image_source.h"
#include "lumenfall_version.h"

namespace lumenfall::host::card_images {
namespace {

constexpr std::size_t kReadCap = kMaxImageBytes + 1;
constexpr long kReceiveBufferBytes = 100L * 1024;

struct Transfer {
  CURL* curl = nullptr;
  std::string body;
  bool bodyStarted = false;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  const std::size_t bytes = size * count;
  // A redirect's own body is skipped; any other error page is never an image, so reading stops.
  if (status >= 300 && status < 400) return bytes;
  if (status != 200) return 0;
  if (!transfer.bodyStarted) {
    transfer.bodyStarted = true;
    // Sized once from the announced length (never beyond the cap): growing a string of a few hundred
    // KiB in receive-buffer steps copies it several times over.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0) {
      transfer.body.reserve(std::min(static_cast<std::size_t>(announced), kReadCap));
    }
  }
  const std::size_t room = kReadCap - transfer.body.size();
  transfer.body.append(data, std::min(bytes, room));
  return bytes <= room ? bytes : 0;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

lumenfall::core::Failure<std::string> failure(std::string text) {
  return lumenfall::core::fail(std::move(text));
}

}  // namespace

lumenfall::core::Result<std::string> downloadImage(const DownloadPolicy& policy, const std::string& source) {
  // A new client for every download: nothing of one download (connections, TLS sessions, addresses)
  // is carried into the next. The hops of one download share it.
  const Handle handle(curl_easy_init(), &curl_easy_cleanup);
  CURL* const h = handle.get();
  if (!h) return failure("download failed: cannot create HTTP client");
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* resolve = nullptr;
  for (const std::string& entry : policy.resolve) resolve = curl_slist_append(resolve, entry.c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolveList(resolve, &curl_slist_free_all);
  Transfer transfer{h, {}, false};

  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  // libcurl keeps its own copy of the text.
  const std::string userAgent = "Lumenfall-Desktop-Client/" + std::string(lumenfall::kVersion);
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed here, one hop at a time, so that each hop is checked against the origin:
  // libcurl would follow one to any https host or port.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy.connect.count()));
  // Larger reads than the default 16 KiB: fewer TLS records handed over one by one.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receive);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve);
  if (policy.trustAnchorsPem) {
    curl_blob blob{const_cast<char*>(policy.trustAnchorsPem->data()), policy.trustAnchorsPem->size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    // Only these anchors: the system bundle is neither trusted nor parsed.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  }

  // The whole download, every hop included, has one time limit.
  const auto deadline = std::chrono::steady_clock::now() + policy.wholeDownload;
  std::string address = source;
  for (long redirects = 0;; ++redirects) {
    if (!isAllowedImageSource(address, policy.allowedOrigin)) return failure("image source is not allowed");
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return failure("download failed: Operation timed out");
    transfer = Transfer{h, {}, false};
    errorBuffer[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const std::string error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);

    if (code == CURLE_WRITE_ERROR && !transfer.bodyStarted) {
      return failure("download returned HTTP " + std::to_string(status));
    }
    if (code == CURLE_WRITE_ERROR && transfer.body.size() > kMaxImageBytes) {
      return failure("image is empty or too large");
    }
    if (code != CURLE_OK) {
      return failure((transfer.bodyStarted ? "download interrupted: " : "download failed: ") + error);
    }
    char* location = nullptr;
    if (status >= 300 && status < 400 && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
      if (redirects == policy.maxRedirects) {
        return failure("download failed: Maximum (" + std::to_string(policy.maxRedirects) + ") redirects followed");
      }
      address = location;
      continue;
    }
    if (status != 200) return failure("download returned HTTP " + std::to_string(status));
    if (transfer.body.empty() || transfer.body.size() > kMaxImageBytes) return failure("image is empty or too large");
    return std::move(transfer.body);
  }
}

}  // namespace lumenfall::host::card_images
