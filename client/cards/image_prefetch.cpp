/*
 * Picks the catalogue images that may be cached, asks the host to download them, and turns its
 * progress events into state for the page. The controller owns a shared `State`, while the bridge
 * callbacks hold only weak references to it, so a late answer finds either no state or a disposed
 * one and changes nothing. Download progress arrives through the event; the answer to the start
 * command matters only when it fails.
 */
#include "client/cards/image_prefetch.h"

#include <set>

#include "client/cards/card_image_address.h"
#include "client/core/image_id.h"

namespace lumenfall::cards {
namespace {

constexpr const char* kProgressEvent = "card-images-progress";

std::optional<std::int64_t> count(const core::Json& payload, const char* name) {
  const auto it = payload.find(name);
  if (it == payload.end()) return std::nullopt;
  if (it->is_number_unsigned()) return static_cast<std::int64_t>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::int64_t>();
  // JavaScript sends whole numbers of a float type too; 3.0 is a count, 3.5 is not.
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // The range is tested before the cast, since converting a double too large for int64 is
    // undefined. 2.75 becomes 2, and 2 differs from 2.75, so it is refused.
    if (value >= 0 && value <= 9007199254740991.0 && value == static_cast<double>(static_cast<std::int64_t>(value))) {
      return static_cast<std::int64_t>(value);
    }
  }
  return std::nullopt;
}

std::optional<bool> boolean(const core::Json& payload, const char* name) {
  const auto it = payload.find(name);
  if (it == payload.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::vector<PrefetchItem> prefetchItemsFromCatalog(const std::vector<CatalogCard>* cards) {
  std::vector<PrefetchItem> items;
  if (cards == nullptr) return items;
  std::set<std::string> seen;
  for (const CatalogCard& card : *cards) {
    if (!card.imageUrl || !isAllowedImageSource(*card.imageUrl) || !core::isValidImageId(card.id)) continue;
    // Ids are recorded only after the checks above, so a card refused for its image does not block
    // a later one with the same id.
    if (!seen.insert(card.id).second) continue;
    items.push_back({card.id, *card.imageUrl});
  }
  return items;
}

std::optional<PrefetchProgress> parsePrefetchProgress(const core::Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto total = count(payload, "total");
  const auto cached = count(payload, "cached");
  const auto failed = count(payload, "failed");
  const auto running = boolean(payload, "running");
  const auto cancelled = boolean(payload, "cancelled");
  if (!total || !cached || !failed || !running || !cancelled) return std::nullopt;
  return PrefetchProgress{*total, *cached, *failed, *running, *cancelled};
}

// Shared with the bridge's callbacks, which may arrive after the controller is gone.
struct CardImagePrefetchController::State {
  platform::HostBridge* bridge = nullptr;
  std::function<void()> onChange;
  std::vector<PrefetchItem> items;
  std::optional<PrefetchProgress> progress;
  std::optional<std::string> error;
  bool paused = false;
  bool disposed = false;
  platform::Unlisten unlisten;

  void changed() {
    if (!disposed && onChange) onChange();
  }

  void start(const std::shared_ptr<State>& self) {
    // Returns without a report, so callers that changed something else must call `changed`
    // themselves, as `resume` does.
    if (bridge == nullptr || items.empty()) return;
    error.reset();
    core::Json list = core::Json::array();
    for (const PrefetchItem& item : items) list.push_back({{"id", item.id}, {"url", item.url}});
    // A strong reference here would let the bridge keep the state alive after the controller is
    // gone.
    std::weak_ptr<State> weak = self;
    bridge->invoke("prefetch_card_images", {{"items", std::move(list)}}, [weak](platform::BridgeResult result) {
      const auto state = weak.lock();
      if (!state || state->disposed || result.ok) return;
      state->error = result.error;
      state->changed();
    });
    changed();
  }

  void startUnlessPaused(const std::shared_ptr<State>& self) {
    if (!paused) start(self);
  }
};

CardImagePrefetchController::CardImagePrefetchController(platform::HostBridge* bridge, std::vector<PrefetchItem> items,
                                                         std::function<void()> onChange)
    : state_(std::make_shared<State>()) {
  state_->bridge = bridge;
  state_->onChange = std::move(onChange);
  state_->items = std::move(items);
  if (bridge != nullptr) {
    std::weak_ptr<State> weak = state_;
    // Registered before the prefetch starts, so that its first progress events can find a
    // listener.
    bridge->listen(
        kProgressEvent,
        [weak](const core::Json& payload) {
          const auto state = weak.lock();
          if (!state || state->disposed) return;
          if (auto progress = parsePrefetchProgress(payload)) {
            state->progress = *progress;
            state->changed();
          }
        },
        [weak](platform::Unlisten unlisten) {
          const auto state = weak.lock();
          // Disposed before the registration completed: the handler goes at once.
          if (!state || state->disposed) {
            if (unlisten) unlisten();
            return;
          }
          state->unlisten = std::move(unlisten);
        });
  }
  // With a bridge and items this runs `onChange` before the constructor returns, so the callback
  // must not use the controller yet.
  state_->startUnlessPaused(state_);
}

CardImagePrefetchController::~CardImagePrefetchController() {
  // Set first, so that a callback arriving during `unlisten` is ignored. The exchange empties the
  // member before the call, so it can run only once. If registration is still under way, its own
  // callback unlistens instead.
  state_->disposed = true;
  if (state_->unlisten) std::exchange(state_->unlisten, nullptr)();
}

bool CardImagePrefetchController::supported() const {
  return state_->bridge != nullptr;
}
const std::optional<PrefetchProgress>& CardImagePrefetchController::progress() const {
  return state_->progress;
}
const std::optional<std::string>& CardImagePrefetchController::error() const {
  return state_->error;
}
bool CardImagePrefetchController::paused() const {
  return state_->paused;
}

void CardImagePrefetchController::setItems(std::vector<PrefetchItem> items) {
  if (items == state_->items) return;
  // Kept even while paused; `resume` then sends the new list.
  state_->items = std::move(items);
  state_->startUnlessPaused(state_);
}

void CardImagePrefetchController::pause() {
  const bool wasPaused = state_->paused;
  state_->paused = true;
  // Sent even when already paused; only the switch from running to paused reports a change.
  if (state_->bridge != nullptr)
    state_->bridge->invoke("cancel_card_image_prefetch", core::Json::object(), [](platform::BridgeResult) {});
  if (!wasPaused) state_->changed();
}

void CardImagePrefetchController::resume() {
  state_->paused = false;
  state_->start(state_);
  state_->changed();
}

}  // namespace lumenfall::cards
