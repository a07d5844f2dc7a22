#include "host/card_images/image_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace lumenfall::host::card_images {
namespace {

constexpr std::size_t kReadCap = kMaxImageBytes + 1;
constexpr long kReceiveBufferBytes = 100 * 1024;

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

using Outcome = std::variant<std::string, std::string>;

// One handle per thread, reset for every download: the handle keeps its open connections, TLS sessions
// and loaded trust store between downloads, so a prefetch worker does not pay a handshake per image.
// libcurl reuses a connection only when the new transfer's TLS settings match it.
CURL* threadHandle() {
  thread_local std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (handle) curl_easy_reset(handle.get());
  return handle.get();
}

Outcome failure(std::string text) {
  return Outcome(std::in_place_index<1>, std::move(text));
}

}  // namespace

std::variant<std::string, std::string> downloadImage(const DownloadPolicy& policy, const std::string& source) {
  CURL* const h = threadHandle();
  if (!h) return failure("download failed: cannot create HTTP client");
  Transfer transfer{h, {}, false};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* resolve = nullptr;
  for (const std::string& entry : policy.resolve) resolve = curl_slist_append(resolve, entry.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolveList(resolve, &curl_slist_free_all);
  // The handle outlives this call: it must not keep pointers into this frame.
  struct ForgetFrame {
    CURL* h;
    ~ForgetFrame() {
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
      curl_easy_setopt(h, CURLOPT_RESOLVE, nullptr);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    }
  } forgetFrame{h};

  curl_easy_setopt(h, CURLOPT_URL, source.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Lumenfall-Desktop-Client/0.1.0");
  // A redirect may never leave https, so a source that passed the origin check cannot be downgraded.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, policy.maxRedirects);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(policy.wholeDownload.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy.connect.count()));
  // Larger reads than the default 16 KiB: fewer TLS records handed over one by one.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receive);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve);
  if (policy.trustAnchorsPem) {
    curl_blob blob{const_cast<char*>(policy.trustAnchorsPem->data()), policy.trustAnchorsPem->size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    // Only these anchors: the system bundle is neither trusted nor parsed again for every connection.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  }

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
  if (status != 200) return failure("download returned HTTP " + std::to_string(status));
  if (transfer.body.empty() || transfer.body.size() > kMaxImageBytes) return failure("image is empty or too large");
  return Outcome(std::in_place_index<0>, std::move(transfer.body));
}

}  // namespace lumenfall::host::card_images
