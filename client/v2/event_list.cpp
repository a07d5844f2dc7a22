/*
 * Builds, searches and extends the prefix views that let match states share one vector of events.
 * The binary search relies on ascending order, which the callers supply and nothing here verifies.
 */
#include "client/v2/event_list.h"

#include <algorithm>

namespace lumenfall::v2 {

V2EventList V2EventList::of(std::vector<V2StoredEvent> ordered) {
  // Read before the vector is moved away on the next line.
  const std::size_t size = ordered.size();
  return {std::make_shared<std::vector<V2StoredEvent>>(std::move(ordered)), size};
}

bool V2EventList::contains(std::int64_t eventSeq) const {
  if (size_ == 0) return false;
  const auto first = storage_->begin();
  const auto last = first + static_cast<std::ptrdiff_t>(size_);
  const auto found = std::lower_bound(
      first, last, eventSeq, [](const V2StoredEvent& event, std::int64_t seq) { return event.eventSeq < seq; });
  return found != last && found->eventSeq == eventSeq;
}

V2EventList V2EventList::appended(const std::vector<V2StoredEvent>& more) const {
  if (more.empty()) return *this;
  // With views of 3 and 5 events on a storage of 5, the longer view grows it, while the shorter
  // one copies its 3 events first, because the slots after its prefix are already taken.
  if (storage_ && storage_->size() == size_) {
    // This list is the newest view of its storage: grow it in place.
    storage_->insert(storage_->end(), more.begin(), more.end());
    return {storage_, storage_->size()};
  }
  std::vector<V2StoredEvent> copy = toVector();
  copy.insert(copy.end(), more.begin(), more.end());
  return of(std::move(copy));
}

std::vector<V2StoredEvent> V2EventList::toVector() const {
  if (size_ == 0) return {};
  return {storage_->begin(), storage_->begin() + static_cast<std::ptrdiff_t>(size_)};
}

}  // namespace lumenfall::v2
