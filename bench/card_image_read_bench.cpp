// Memory of many requests reading one large cached image, one line each:
//   peak resident memory while 100 lmimg requests for one 16 MiB cached image are all answered at once
//   and then read out as the web view reads a response body, against the file's size;
//   the same for 100 whole copies of the file, which is what answering from memory would hold.
// Peaks come from the kernel's high-water mark of this process, reset before each run.
#include <fcntl.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/core/result.h"
#include "host/card_images/image_request.h"

namespace {

namespace fs = std::filesystem;
using namespace lumenfall::host::card_images;

constexpr int kReaders = 100;
constexpr std::size_t kImageBytes = 16 * 1024 * 1024;
// What one read of a streamed body takes at a time.
constexpr std::size_t kReadBytes = 64 * 1024;

// "VmHWM" (peak) or "VmRSS" (now) of this process, in bytes.
std::size_t statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// Starts a new peak from the memory in use now.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Reads a response body out the way the web view does, a block at a time; answers how many bytes came.
std::size_t drain(const ImageResponse& response) {
  if (const auto* text = std::get_if<std::string>(&response.body)) return text->size();
  const int fd = std::get<lumenfall::host::platform::FileBody>(response.body).descriptor();
  std::vector<char> block(kReadBytes);
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
}

struct Run {
  std::size_t peakGrowth = 0;
  std::size_t bytesRead = 0;
};

// Every reader first holds its answer, then all read together: the most answers alive at one moment.
template <typename Answer>
Run concurrentReads(Answer answer) {
  resetPeak();
  const std::size_t before = statusBytes("VmRSS");
  std::barrier allAnswered(kReaders);
  std::vector<std::size_t> read(kReaders, 0);
  {
    std::vector<std::jthread> readers;
    for (int i = 0; i < kReaders; ++i) {
      readers.emplace_back([&, i] {
        const ImageResponse response = answer();
        allAnswered.arrive_and_wait();
        read[i] = drain(response);
      });
    }
  }
  Run run;
  run.peakGrowth = statusBytes("VmHWM") - before;
  for (std::size_t bytes : read) run.bytesRead += bytes;
  return run;
}

double mebibytes(std::size_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

int main() {
  std::random_device random;
  const fs::path data = fs::temp_directory_path() / ("lumenfall-image-read-bench-" + std::to_string(random()));
  fs::create_directories(data / "card-images");
  {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png.resize(kImageBytes, 'p');
    std::ofstream(data / "card-images" / "LF-BIG.png", std::ios::binary) << png;
  }
  const CardImageCache cache([data] { return lumenfall::core::Result<fs::path>(data); },
                             {.allowedOrigin = "https://images.invalid"});

  const Run served = concurrentReads([&] { return answerImageRequest(cache, "lmimg://localhost/LF-BIG"); });
  const fs::path file = data / "card-images" / "LF-BIG.png";
  const Run copies = concurrentReads([&] {
    std::string bytes(kImageBytes, '\0');
    std::ifstream(file, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return ImageResponse{200, "image/png", std::move(bytes)};
  });

  const double fileMiB = mebibytes(kImageBytes);
  std::printf(
      "%d concurrent lmimg reads of one %.0f MiB cached image: peak memory +%.1f MiB = %.2f x the file "
      "(read %.0f MiB in all)\n"
      "  %d whole copies of the file, as answers from memory would hold: +%.1f MiB = %.2f x the file\n",
      kReaders, fileMiB, mebibytes(served.peakGrowth), mebibytes(served.peakGrowth) / fileMiB,
      mebibytes(served.bytesRead), kReaders, mebibytes(copies.peakGrowth), mebibytes(copies.peakGrowth) / fileMiB);

  fs::remove_all(data);
  const bool complete = served.bytesRead == kReaders * kImageBytes && copies.bytesRead == kReaders * kImageBytes;
  if (!complete) std::fprintf(stderr, "some reads came back short\n");
  return complete ? 0 : 1;
}
