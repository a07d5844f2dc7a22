// Card image cache figures, one line each:
//   prefetch of 500 images from a loopback HTTPS server against curl --parallel --parallel-max 4
//   fetching the same URLs in the same run (goal: ratio <= 1.2), once discarding the bytes and once
//   storing and flushing them as the cache does; medians over alternating rounds;
//   a cached image served through the lmimg request procedure (and read out) against reading the file
//   directly.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "client/core/result.h"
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

// The whole body, read the way the web view reads an answered cache file.
std::size_t readOut(const ImageResponse& response) {
  if (const auto* text = std::get_if<std::string>(&response.body)) return text->size();
  const int fd = std::get<lumenfall::host::platform::FileBody>(response.body).descriptor();
  static thread_local std::vector<char> block(64 * 1024);
  std::size_t total = 0;
  for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) total += static_cast<std::size_t>(n);
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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

  const fs::path certificate = work / "cert.pem";
  std::ofstream(certificate) << server.certificatePem();
  // Two baselines: curl discarding the bytes, and curl storing them as files that are then flushed to
  // the disk, which is the work the cache itself must do for every image.
  const auto curlRun = [&](bool store, int round) {
    const fs::path config = work / "curl.cfg";
    const fs::path output = work / ("curl-files-" + std::to_string(round));
    fs::create_directories(output);
    {
      std::ofstream out(config);
      for (int i = 0; i < kImages; ++i) {
        const std::string target = store ? (output / (std::to_string(i) + ".png")).string() : "/dev/null";
        out << "url = \"" << server.url("/img/" + std::to_string(i)) << "\"\noutput = \"" << target << "\"\n";
      }
    }
    std::string command = "curl --silent --no-progress-meter --fail --parallel --parallel-max 4 --cacert " +
                          certificate.string() + " --resolve " + server.resolveEntry() + " --config " + config.string();
    if (store) command += " && sync --data " + output.string() + "/*.png";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    if (status != 0) std::fprintf(stderr, "curl exited with status %d\n", status);
    return seconds(Clock::now() - start);
  };
  // Every round prefetches into a fresh cache, so each one downloads and stores all images.
  const auto prefetchRun = [&](int round) {
    const fs::path data = work / ("data-" + std::to_string(round));
    const CardImageCache cache([data] { return lumenfall::core::Result<fs::path>(data); }, policy);
    PrefetchControl control;
    lumenfall::host::WorkerPool workers;
    Json items = Json::array();
    for (int i = 0; i < kImages; ++i) {
      items.push_back({{"id", "LF-" + std::to_string(i)}, {"url", server.url("/img/" + std::to_string(i))}});
    }
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    const auto started = prefetchCardImages(
        cache, control, workers, [&](const Json& p) { failed = p["failed"].get<int>(); }, Json{{"items", items}});
    if (!started) {
      std::fprintf(stderr, "prefetch round %d did not start: %s\n", round, started.error().c_str());
      std::exit(1);
    }
    control.waitUntilIdle();
    const double elapsed = seconds(Clock::now() - start);
    if (failed != 0) std::fprintf(stderr, "prefetch round %d: %d images failed\n", round, failed.load());
    return elapsed;
  };

  // On a machine with few cores the three runs compete with the in-process server for the processor,
  // so single figures swing by a tenth; the runs alternate over several rounds and medians are reported.
  constexpr int kRounds = 5;
  std::vector<double> discard, stored, prefetch;
  curlRun(false, -1);  // warms up the server and the system's caches
  for (int round = 0; round < kRounds; ++round) {
    discard.push_back(curlRun(false, round));
    stored.push_back(curlRun(true, round));
    prefetch.push_back(prefetchRun(round));
  }
  const double prefetchSeconds = median(prefetch);
  std::printf(
      "card image prefetch of %d images (stored and flushed), median of %d rounds: %.3f s (%.3f .. %.3f)\n"
      "  curl --parallel-max 4 to /dev/null: %.3f s, ratio %.2f (goal <= 1.2)\n"
      "  curl --parallel-max 4 to files, then flushed: %.3f s, ratio %.2f\n",
      kImages, kRounds, prefetchSeconds, *std::min_element(prefetch.begin(), prefetch.end()),
      *std::max_element(prefetch.begin(), prefetch.end()), median(discard), prefetchSeconds / median(discard),
      median(stored), prefetchSeconds / median(stored));

  // Served through the request procedure against a plain read of the same file.
  constexpr int kReads = 2000;
  const CardImageCache cache([work] { return lumenfall::core::Result<fs::path>(work / "data-0"); }, policy);
  const fs::path file = work / "data-0" / "card-images" / "LF-0.png";
  std::size_t sink = 0;
  const auto schemeStart = Clock::now();
  int notServed = 0;
  for (int i = 0; i < kReads; ++i) {
    const ImageResponse response = answerImageRequest(cache, "lmimg://localhost/LF-0");
    if (response.status != 200) ++notServed;
    sink += readOut(response);
  }
  const double schemeSeconds = seconds(Clock::now() - schemeStart);
  const auto fileStart = Clock::now();
  for (int i = 0; i < kReads; ++i) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(fs::file_size(file), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    sink += static_cast<std::size_t>(in.gcount());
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
