// Background download of every catalogue card image into the host's disk cache, with progress.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/core/value_checks.h"
#include "client/platform/host_bridge.h"

namespace lumenfall::cards {

struct PrefetchItem {
  std::string id;
  std::string url;
  bool operator==(const PrefetchItem&) const = default;
};

// The catalogue's cards in order, one per id, keeping only those whose image the host may cache.
std::vector<PrefetchItem> prefetchItemsFromCatalog(const std::vector<CatalogCard>* cards);

// The payload of the host's "card-images-progress" event.
struct PrefetchProgress {
  std::int64_t total = 0;
  std::int64_t cached = 0;
  std::int64_t failed = 0;
  bool running = false;
  bool cancelled = false;
  bool operator==(const PrefetchProgress&) const = default;
};

// Accepted only with non-negative integer counts and both booleans; anything else is no progress.
std::optional<PrefetchProgress> parsePrefetchProgress(const core::Json& payload);

// Lives on the event thread; `onChange` runs after every change of progress, error or paused.
class CardImagePrefetchController {
 public:
  // `bridge` is the host bridge found when the application started, or null in a browser.
  CardImagePrefetchController(platform::HostBridge* bridge, std::vector<PrefetchItem> items,
                              std::function<void()> onChange);
  ~CardImagePrefetchController();
  CardImagePrefetchController(const CardImagePrefetchController&) = delete;
  CardImagePrefetchController& operator=(const CardImagePrefetchController&) = delete;

  bool supported() const;
  const std::optional<PrefetchProgress>& progress() const;
  const std::optional<std::string>& error() const;
  bool paused() const;

  // A newly loaded catalogue's items; a different list starts the prefetch unless paused.
  void setItems(std::vector<PrefetchItem> items);
  void pause();
  void resume();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace lumenfall::cards
