#include "host/card_images/card_image_cache.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>

#include "host/card_images/image_locks.h"
#include "host/card_images/image_source.h"

namespace lumenfall::host::card_images {
namespace {

namespace fs = std::filesystem;
using LoadOutcome = std::variant<LoadedImage, std::string>;

LoadOutcome loadFailure(std::string text) {
  return LoadOutcome(std::in_place_index<1>, std::move(text));
}

// Sized from the open file and read in large blocks: a stream copy through a string stream costs several
// times the read itself for an image of a few hundred KiB.
std::optional<std::string> readWholeFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string threadText() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

// Writes, flushes to the disk and closes; the error text on failure.
std::optional<std::string> writeDurably(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string error = std::strerror(errno);
      ::close(fd);
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0) {
    const std::string error = std::strerror(errno);
    ::close(fd);
    return error;
  }
  if (::close(fd) != 0) return std::strerror(errno);
  return std::nullopt;
}

// The error text when the image could not be stored and no other writer stored it first.
std::optional<std::string> store(const fs::path& directory, const std::string& id, const ImageKind& kind,
                                 std::string_view bytes) {
  const std::string name = id + "." + std::string(kind.extension);
  // Process and thread in the name: two writers never share a temporary file.
  const fs::path temporary = directory / ("." + name + "." + std::to_string(::getpid()) + "-" + threadText() + ".part");
  std::optional<std::string> error = writeDurably(temporary, bytes);
  if (!error) {
    std::error_code renameError;
    fs::rename(temporary, directory / name, renameError);
    if (!renameError) return std::nullopt;
    error = renameError.message();
  }
  std::error_code ignored;
  fs::remove(temporary, ignored);
  if (findCachedImage(directory, id)) return std::nullopt;
  return "cannot store image: " + *error;
}

}  // namespace

std::optional<CachedImage> findCachedImage(const fs::path& directory, std::string_view id) {
  for (const ImageKind& kind : kImageKinds) {
    fs::path path = directory / (std::string(id) + "." + std::string(kind.extension));
    std::error_code error;
    if (fs::is_regular_file(path, error)) return CachedImage{std::move(path), kind};
  }
  return std::nullopt;
}

CardImageCache::CardImageCache(DataDirectorySource applicationData, DownloadPolicy policy)
    : applicationData_(std::move(applicationData)), policy_(std::move(policy)) {
  // Done once up front: libcurl's lazy initialisation is not safe from many threads at once everywhere.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

CacheDirectory CardImageCache::cardImagesDir() const {
  auto base = applicationData_();
  if (auto* error = std::get_if<std::string>(&base)) return "app data directory unavailable: " + *error;
  return std::get<fs::path>(base) / "card-images";
}

LoadStart CardImageCache::startLoad(const fs::path& directory, const std::string& id,
                                    const std::optional<std::string>& source) const {
  std::unique_lock idLock(imageLock(id));

  if (const auto cached = findCachedImage(directory, id)) {
    if (auto bytes = readWholeFile(cached->path)) return LoadedImage{std::move(*bytes), cached->kind.mediaType};
  }
  if (!source) return LoadStart(std::in_place_index<1>, "image not cached");
  if (!isAllowedImageSource(*source, policy_.allowedOrigin)) {
    return LoadStart(std::in_place_index<1>, "image source is not allowed");
  }

  auto downloaded = downloadImage(policy_, *source);
  if (auto* error = std::get_if<1>(&downloaded)) return LoadStart(std::in_place_index<1>, std::move(*error));
  std::string bytes = std::move(std::get<0>(downloaded));
  const auto kind = detectImageKind(bytes);
  if (!kind) return LoadStart(std::in_place_index<1>, "response is not a supported image");
  return ImageToStore{std::move(idLock), directory, id, *kind, std::move(bytes)};
}

std::variant<LoadedImage, std::string> CardImageCache::loadCardImage(const fs::path& directory, const std::string& id,
                                                                     const std::optional<std::string>& source) const {
  LoadStart started = startLoad(directory, id, source);
  if (auto* image = std::get_if<ImageToStore>(&started)) return storeImage(std::move(*image));
  if (auto* loaded = std::get_if<LoadedImage>(&started)) return std::move(*loaded);
  return loadFailure(std::move(std::get<1>(started)));
}

std::variant<LoadedImage, std::string> storeImage(ImageToStore image) {
  // Released however the store ends, on whichever thread ends it.
  const std::unique_lock idLock = std::move(image.idLock);
  std::error_code createError;
  fs::create_directories(image.directory, createError);
  if (createError) return loadFailure("cannot create cache: " + createError.message());
  if (auto error = store(image.directory, image.id, image.kind, image.bytes)) return loadFailure(std::move(*error));
  return LoadedImage{std::move(image.bytes), image.kind.mediaType};
}

}  // namespace lumenfall::host::card_images
