// Card image cache figures, one line each:
//   prefetch of 500 images from a loopback HTTPS server against curl --parallel --parallel-max 4
//   fetching the same URLs in the same run (goal: ratio <= 1.2);
//   a cached image served through the lmimg request procedure against reading the file directly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "host/card_images/card_image_commands.h"
#include "host/card_images/image_request.h"
#include "tests/native/host/loopback_https_server.h"

namespace {

namespace fs = std::filesystem;
using namespace lumenfall::host::card_images;
using Clock = std::chrono::steady_clock;

constexpr int kImages = 500;

std::string pngOf(std::size_t size) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes.resize(size, 'p');
  return bytes;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  lumenfall::testing::LoopbackHttpsServer server;
  const std::string image = pngOf(200 * 1024);
  for (int i = 0; i < kImages; ++i) server.route("/img/" + std::to_string(i), {200, "image/png", image, {}, {}});

  std::random_device random;
  const fs::path work = fs::temp_directory_path() / ("lumenfall-image-bench-" + std::to_string(random()));
  fs::create_directories(work);

  DownloadPolicy policy;
  policy.allowedOrigin = server.origin();
  policy.trustAnchorsPem = server.certificatePem();
  policy.resolve = {server.resolveEntry()};
  const CardImageCache cache([work] { return std::variant<fs::path, std::string>(work / "data"); }, policy);

  // curl first, so both runs meet a warmed-up server.
  const fs::path certificate = work / "cert.pem";
  std::ofstream(certificate) << server.certificatePem();
  const fs::path config = work / "curl.cfg";
  {
    std::ofstream out(config);
    for (int i = 0; i < kImages; ++i)
      out << "url = \"" << server.url("/img/" + std::to_string(i)) << "\"\noutput = \"/dev/null\"\n";
  }
  const std::string command = "curl --silent --no-progress-meter --fail --parallel --parallel-max 4 --cacert " +
                              certificate.string() + " --resolve " + server.resolveEntry() + " --config " +
                              config.string();
  const auto curlStart = Clock::now();
  const int curlStatus = std::system(command.c_str());
  const double curlSeconds = seconds(Clock::now() - curlStart);

  PrefetchControl control;
  Json items = Json::array();
  for (int i = 0; i < kImages; ++i) {
    items.push_back({{"id", "LF-" + std::to_string(i)}, {"url", server.url("/img/" + std::to_string(i))}});
  }
  std::atomic<int> failed{0};
  const auto prefetchStart = Clock::now();
  prefetchCardImages(
      cache, control, [&](const Json& p) { failed = p["failed"].get<int>(); }, Json{{"items", items}});
  control.waitUntilIdle();
  const double prefetchSeconds = seconds(Clock::now() - prefetchStart);

  std::printf(
      "card image prefetch of %d images: %.3f s, curl --parallel-max 4: %.3f s (exit %d), ratio %.2f (goal <= 1.2), "
      "failed %d\n",
      kImages, prefetchSeconds, curlSeconds, curlStatus, prefetchSeconds / curlSeconds, failed.load());

  // Served through the request procedure against a plain read of the same file.
  constexpr int kReads = 2000;
  const fs::path file = work / "data" / "card-images" / "LF-0.png";
  std::size_t sink = 0;
  const auto schemeStart = Clock::now();
  int notServed = 0;
  for (int i = 0; i < kReads; ++i) {
    const ImageResponse response = answerImageRequest(cache, "lmimg://localhost/LF-0");
    if (response.status != 200) ++notServed;
    sink += response.body.size();
  }
  const double schemeSeconds = seconds(Clock::now() - schemeStart);
  const auto fileStart = Clock::now();
  for (int i = 0; i < kReads; ++i) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    sink += bytes.str().size();
  }
  const double fileSeconds = seconds(Clock::now() - fileStart);
  std::printf(
      "cached image (%zu bytes) through the lmimg request: %.1f us, direct file read: %.1f us, ratio %.2f, "
      "not served %d (bytes %zu)\n",
      image.size(), schemeSeconds / kReads * 1e6, fileSeconds / kReads * 1e6, schemeSeconds / fileSeconds, notServed,
      sink);

  fs::remove_all(work);
  return 0;
}
