#include "host/card_images/card_image_cache.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/card_images/image_locks.h"
#include "host/card_images/image_source.h"

namespace lumenfall::host::card_images {
namespace {

namespace fs = std::filesystem;
lumenfall::core::Failure<std::string> loadFailure(std::string text) {
  return lumenfall::core::fail(std::move(text));
}

// The cached file opened for reading. Files in the cache are only ever replaced by a rename, so the
// open file keeps the bytes it had when it was found, whatever replaces it later.
std::optional<platform::FileBody> openCachedFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  platform::FileBody file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return platform::FileBody(file.release(), static_cast<std::uint64_t>(info.st_size));
}

std::string threadText() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

// The temporary file of one image on its way into the cache. Written first, flushed and renamed later:
// a storer that writes several files before flushing any lets their write-back run together and one
// journal commit cover them, instead of one commit per image.
class TemporaryImageFile {
 public:
  TemporaryImageFile(const fs::path& directory, const std::string& id, const ImageKind& kind, std::string_view bytes)
      : directory_(directory), id_(id), name_(id + "." + std::string(kind.extension)) {
    // Process and thread in the name: two writers never share a temporary file.
    temporary_ = directory / ("." + name_ + "." + std::to_string(::getpid()) + "-" + threadText() + ".part");
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      return;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = std::strerror(errno);
        return;
      }
      written += static_cast<std::size_t>(n);
    }
    // Starts the write-back without waiting; the flush below waits for it. Advisory: a failure here
    // is met again by the flush.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  TemporaryImageFile(const TemporaryImageFile&) = delete;
  TemporaryImageFile& operator=(const TemporaryImageFile&) = delete;

  ~TemporaryImageFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Flushes the bytes to the disk, closes and renames to "{id}.{ext}"; the error text when the image
  // could not be stored and no other writer stored it first.
  std::optional<std::string> finish() {
    if (!error_ && ::fdatasync(fd_) != 0) error_ = std::strerror(errno);
    if (fd_ >= 0) {
      const int closing = std::exchange(fd_, -1);
      if (::close(closing) != 0 && !error_) error_ = std::strerror(errno);
    }
    if (!error_) {
      std::error_code renameError;
      fs::rename(temporary_, directory_ / name_, renameError);
      if (!renameError) return std::nullopt;
      error_ = renameError.message();
    }
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    if (findCachedImage(directory_, id_)) return std::nullopt;
    return "cannot store image: " + *error_;
  }

 private:
  fs::path directory_;
  std::string id_;
  std::string name_;
  fs::path temporary_;
  int fd_ = -1;
  std::optional<std::string> error_;
};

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
  if (!base.ok()) return lumenfall::core::fail("app data directory unavailable: " + base.error());
  return *base / "card-images";
}

LoadStart CardImageCache::startLoad(const fs::path& directory, const std::string& id,
                                    const std::optional<std::string>& source) const {
  return loadLocked(std::unique_lock(imageLock(id)), directory, id, source);
}

std::optional<LoadStart> CardImageCache::startLoadWithoutWaiting(const fs::path& directory, const std::string& id,
                                                                 const std::optional<std::string>& source,
                                                                 std::function<void()> whenFree) const {
  ImageLock& lock = imageLock(id);
  if (!lock.lockOrNotify(std::move(whenFree))) return std::nullopt;
  return loadLocked(std::unique_lock(lock, std::adopt_lock), directory, id, source);
}

LoadStart CardImageCache::loadLocked(std::unique_lock<ImageLock> idLock, const fs::path& directory,
                                     const std::string& id, const std::optional<std::string>& source) const {
  if (const auto cached = findCachedImage(directory, id)) {
    if (auto file = openCachedFile(cached->path)) return LoadedImage{std::move(*file), cached->kind.mediaType};
  }
  if (!source) return LoadStart(std::in_place_index<1>, "image not cached");
  if (!isAllowedImageSource(*source, policy_.allowedOrigin)) {
    return LoadStart(std::in_place_index<1>, "image source is not allowed");
  }

  auto downloaded = downloadImage(policy_, *source);
  if (!downloaded.ok()) return LoadStart(std::in_place_index<1>, std::move(downloaded).error());
  std::string bytes = std::move(downloaded).value();
  const auto kind = detectImageKind(bytes);
  if (!kind) return LoadStart(std::in_place_index<1>, "response is not a supported image");
  return ImageToStore{std::move(idLock), directory, id, *kind, std::move(bytes)};
}

ImageLoad CardImageCache::loadCardImage(const fs::path& directory, const std::string& id,
                                        const std::optional<std::string>& source) const {
  return finishLoad(startLoad(directory, id, source));
}

ImageLoad finishLoad(LoadStart started) {
  if (auto* image = std::get_if<ImageToStore>(&started)) return storeImage(std::move(*image));
  if (auto* loaded = std::get_if<LoadedImage>(&started)) return std::move(*loaded);
  return loadFailure(std::move(std::get<1>(started)));
}

std::vector<ImageLoad> storeImages(std::vector<ImageToStore> images) {
  std::vector<ImageLoad> outcomes;
  outcomes.reserve(images.size());
  std::vector<std::string> createErrors(images.size());
  std::vector<std::unique_ptr<TemporaryImageFile>> files(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::error_code createError;
    fs::create_directories(images[i].directory, createError);
    if (createError) {
      createErrors[i] = "cannot create cache: " + createError.message();
      continue;
    }
    files[i] = std::make_unique<TemporaryImageFile>(images[i].directory, images[i].id, images[i].kind, images[i].bytes);
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    ImageToStore& image = images[i];
    if (!files[i]) {
      outcomes.push_back(loadFailure(std::move(createErrors[i])));
    } else if (auto error = files[i]->finish()) {
      outcomes.push_back(loadFailure(std::move(*error)));
    } else {
      outcomes.push_back(LoadedImage{std::move(image.bytes), image.kind.mediaType});
    }
    // Released however the store ended, on whichever thread ended it.
    if (image.idLock.owns_lock()) image.idLock.unlock();
  }
  return outcomes;
}

ImageLoad storeImage(ImageToStore image) {
  std::vector<ImageToStore> one;
  one.push_back(std::move(image));
  return std::move(storeImages(std::move(one)).front());
}

}  // namespace lumenfall::host::card_images
