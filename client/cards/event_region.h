// The event region a constructed room plays in: which cards are legal is decided per region and date.
#pragma once

#include <string>

namespace lumenfall::cards {

struct EventRegion {
  std::string regionCode;  // "CN", "EU-WEST"
  std::string eventDate;   // the local calendar date of the event, "2025-03-01"

  bool operator==(const EventRegion&) const = default;
};

// An upper-case letter then 1 to 15 upper-case letters, digits or "-", and a real calendar date.
bool isValidEventRegion(const EventRegion& region);

}  // namespace lumenfall::cards
