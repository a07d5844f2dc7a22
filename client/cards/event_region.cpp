/*
 * Checks an event region: the code's shape and the calendar date must both pass.
 */
#include "client/cards/event_region.h"

#include "client/core/value_checks.h"

namespace lumenfall::cards {
namespace {

// Explicit ASCII ranges ignore the locale. "CN" passes; "C" is too short and "1A" starts with a
// digit.
bool isRegionCode(const std::string& code) {
  if (code.size() < 2 || code.size() > 16) return false;
  if (code[0] < 'A' || code[0] > 'Z') return false;
  for (const char c : code) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace

bool isValidEventRegion(const EventRegion& region) {
  return isRegionCode(region.regionCode) && core::isCalendarDate(core::Json(region.eventDate));
}

}  // namespace lumenfall::cards
