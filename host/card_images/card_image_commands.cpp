/*
 * Serves three bridge commands: listing cached ids, starting a prefetch and cancelling it. The
 * listing reads the cache directory on the calling thread. A prefetch request is parsed there too,
 * then handed to one pool job, while the flags and pending list in the shared control, changed
 * here under its mutex, connect later commands to that run.
 */
#include "host/card_images/card_image_commands.h"

#include <memory>
#include <set>

#include "client/core/image_id.h"
#include "host/card_images/prefetch_batch.h"
#include "host/card_images/utf8.h"

namespace lumenfall::host::card_images {
namespace {

namespace fs = std::filesystem;

// The name splits at its last dot, so "a.b.png" gives "a.b"; a name with a leading dot or an
// unknown extension gives nothing.
std::optional<std::string> listedId(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  if (name.empty() || name.front() == '.' || !isValidUtf8(name)) return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  if (!imageKindOfExtension(std::string_view(name).substr(dot + 1))) return std::nullopt;
  std::string stem = name.substr(0, dot);
  if (!lumenfall::core::isValidImageId(stem)) return std::nullopt;
  return stem;
}

// All or nothing: one item with a missing, extra or non-string field refuses the whole list, while
// an empty array is accepted.
std::optional<std::vector<PrefetchItem>> readItems(const Json& args) {
  const auto items = args.find("items");
  if (items == args.end() || !items->is_array()) return std::nullopt;
  std::vector<PrefetchItem> read;
  for (const Json& item : *items) {
    if (!item.is_object() || item.size() != 2) return std::nullopt;
    const auto id = item.find("id");
    const auto url = item.find("url");
    if (id == item.end() || url == item.end() || !id->is_string() || !url->is_string()) return std::nullopt;
    read.push_back({id->get<std::string>(), url->get<std::string>()});
  }
  return read;
}

}  // namespace

CommandOutcome cardImageCacheIds(const CardImageCache& cache) {
  const CacheDirectory directory = cache.cardImagesDir();
  if (!directory.ok()) return lumenfall::core::fail(directory.error());
  std::set<std::string> ids;
  std::error_code error;
  fs::directory_iterator entries(*directory, error);
  // A directory that is absent or cannot be opened lists as an empty cache, not as an error.
  if (error) return Json::array();
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // An id stored as both png and jpg enters the set once.
    if (auto id = listedId(*it)) ids.insert(std::move(*id));
  }
  Json answer = Json::array();
  for (const std::string& id : ids) answer.push_back(id);
  return answer;
}

CommandOutcome prefetchCardImages(const CardImageCache& cache, PrefetchControl& control, WorkerPool& workers,
                                  ProgressEmitter emit, const Json& args) {
  auto items = readItems(args);
  if (!items) return lumenfall::core::fail("items must be an array of {id, url} records");
  const CacheDirectory directory = cache.cardImagesDir();
  if (!directory.ok()) return lumenfall::core::fail(directory.error());
  {
    std::lock_guard lock(control.mutex);
    // Cleared before `running` is tested, so a request that follows a cancel lifts it even while a
    // run is active.
    control.cancelled = false;
    if (control.running) {
      control.pending = std::move(*items);
      return Json(nullptr);
    }
    control.running = true;
  }
  // A run the pool refuses, or drops unstarted when it shuts down, must still clear `running`, or the
  // next request would only queue behind a run that never comes and waiters would wait for ever.
  auto unstarted = std::unique_ptr<PrefetchControl, void (*)(PrefetchControl*)>(&control, [](PrefetchControl* c) {
    std::lock_guard lock(c->mutex);
    c->running = false;
    c->stopped.notify_all();
  });
  // Posted with the mutex free: a refused job is destroyed together with its guard, whose deleter
  // locks that mutex again.
  const bool queued = workers.post([&cache, unstarted = std::move(unstarted), emit = std::move(emit),
                                    directory = *directory, items = std::move(*items)]() mutable {
    // Releasing the guard disarms its deleter, so `running` stays set while the run works.
    PrefetchControl& started = *unstarted.release();
    runPrefetch(cache, started, emit, directory, std::move(items));
  });
  if (!queued) return lumenfall::core::fail("cannot start prefetch: the host is busy or shutting down");
  return Json(nullptr);
}

CommandOutcome cancelCardImagePrefetch(PrefetchControl& control) {
  std::lock_guard lock(control.mutex);
  // Returns without waiting for an active run to stop.
  control.pending.reset();
  control.cancelled = true;
  return Json(nullptr);
}

}  // namespace lumenfall::host::card_images
