// The per-user disk cache of card images: lookup, download, atomic store.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/core/result.h"
#include "host/card_images/image_download.h"
#include "host/card_images/image_kind.h"
#include "host/card_images/image_locks.h"
#include "host/platform/file_body.h"

namespace lumenfall::host::card_images {

// The cache directory, or the text "app data directory unavailable: {error}".
using CacheDirectory = lumenfall::core::Result<std::filesystem::path>;

struct CachedImage {
  std::filesystem::path path;
  ImageKind kind;
};

struct LoadedImage {
  // A downloaded image is answered from the bytes it was stored from; a cached one is the open file,
  // read by whoever answers with it, so many readers of one large image never hold a copy each.
  std::variant<std::string, platform::FileBody> body;
  std::string_view mediaType;
};

// Probes "{id}.png", "{id}.jpg", "{id}.webp", "{id}.avif" in that order; the first regular file wins.
std::optional<CachedImage> findCachedImage(const std::filesystem::path& directory, std::string_view id);

// A downloaded and checked image not yet stored. It keeps its id locked, so that every other request
// for the id waits and then finds the stored file; the lock is released when the store has ended.
struct ImageToStore {
  std::unique_lock<ImageLock> idLock;
  std::filesystem::path directory;
  std::string id;
  ImageKind kind;
  std::string bytes;
};

// A loaded image, or the text saying why there is none.
using ImageLoad = lumenfall::core::Result<LoadedImage>;

// The first step of a load: the finished outcome, or an image that still has to be stored.
using LoadStart = std::variant<LoadedImage, std::string, ImageToStore>;

// Stores through the temporary file (written, flushed to the disk, renamed) and releases the id; the
// image, or "cannot create cache: ..." / "cannot store image: ..." when no other writer stored it first.
ImageLoad storeImage(ImageToStore image);

// The outcome of a started load: a stored image, the loaded one, or the error text.
ImageLoad finishLoad(LoadStart started);

// storeImage for several images at once, outcomes in the same order: every file is written before the
// first is flushed, so the disk work of all of them runs together.
std::vector<ImageLoad> storeImages(std::vector<ImageToStore> images);

class CardImageCache {
 public:
  // `applicationData` names the per-user application data directory or fails with the platform's text.
  using DataDirectorySource = std::function<lumenfall::core::Result<std::filesystem::path>()>;

  CardImageCache(DataDirectorySource applicationData, DownloadPolicy policy);

  const DownloadPolicy& policy() const { return policy_; }

  CacheDirectory cardImagesDir() const;

  // The image from the cache, or downloaded from `source`, checked and stored; or the error text.
  // All work on one id is serialised, so concurrent requests for it download once.
  ImageLoad loadCardImage(const std::filesystem::path& directory, const std::string& id,
                          const std::optional<std::string>& source) const;

  // loadCardImage up to the store, which the caller finishes with storeImage (on any thread).
  LoadStart startLoad(const std::filesystem::path& directory, const std::string& id,
                      const std::optional<std::string>& source) const;

  // startLoad for a caller that must not wait: while other work holds the id (a download, a store),
  // answers nothing and keeps `whenFree` to run once, on the thread that ends that work, so the caller
  // can ask again then.
  std::optional<LoadStart> startLoadWithoutWaiting(const std::filesystem::path& directory, const std::string& id,
                                                   const std::optional<std::string>& source,
                                                   std::function<void()> whenFree) const;

 private:
  LoadStart loadLocked(std::unique_lock<ImageLock> idLock, const std::filesystem::path& directory,
                       const std::string& id, const std::optional<std::string>& source) const;

  DataDirectorySource applicationData_;
  DownloadPolicy policy_;
};

}  // namespace lumenfall::host::card_images
