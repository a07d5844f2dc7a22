// The accepted events of a match, shared between successive match states.
//
// States are values: a listener may keep an old state while the store moves on. Copying every event
// into every new state would make a long match quadratic, so a list is a prefix view of storage
// shared by the states that hold it. Appending to the newest state grows the shared storage in place
// (older states keep seeing only their own prefix); anything else builds fresh storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/core/value_checks.h"

namespace lumenfall::v2 {

struct V2StoredEvent {
  std::int64_t eventSeq = 0;
  std::int64_t stateVersion = 0;
  std::shared_ptr<const core::Json> event;  // the whole V2Event, never null
};

class V2EventList {
 public:
  V2EventList() = default;
  // From events in ascending, distinct `eventSeq`.
  static V2EventList of(std::vector<V2StoredEvent> ordered);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const V2StoredEvent& operator[](std::size_t index) const { return (*storage_)[index]; }
  const V2StoredEvent& back() const { return (*storage_)[size_ - 1]; }
  // Whether an event with this sequence number is in the list (binary search).
  bool contains(std::int64_t eventSeq) const;
  // The list followed by `more`, whose every `eventSeq` is above this list's last.
  V2EventList appended(const std::vector<V2StoredEvent>& more) const;
  std::vector<V2StoredEvent> toVector() const;

  // Iteration by index, so that it stays valid while another state's append grows the storage.
  class Iterator {
   public:
    Iterator(const V2EventList* list, std::size_t index) : list_(list), index_(index) {}
    const V2StoredEvent& operator*() const { return (*list_)[index_]; }
    const V2StoredEvent* operator->() const { return &(*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const V2EventList* list_;
    std::size_t index_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }

 private:
  V2EventList(std::shared_ptr<std::vector<V2StoredEvent>> storage, std::size_t size)
      : storage_(std::move(storage)), size_(size) {}

  std::shared_ptr<std::vector<V2StoredEvent>> storage_;
  std::size_t size_ = 0;
};

}  // namespace lumenfall::v2
