#include "client/duel/location_id.h"

#include "client/core/json_string.h"

namespace lumenfall::duel {
namespace {

// The server writes these ids with a JSON writer that escapes only what JSON requires (as core's
// escaper does), so every other character, including U+007F and all non-ASCII text, stays unchanged.
using core::appendJsonString;

std::string locationId(std::string_view kind, std::string_view id) {
  std::string out;
  out.reserve(kind.size() + id.size() + 8);
  out += '[';
  appendJsonString(out, kind);
  out += ',';
  appendJsonString(out, id);
  out += ']';
  return out;
}

}  // namespace

std::string baseLocationId(std::string_view playerId) {
  return locationId("duel-base", playerId);
}

std::string battlefieldLocationId(std::string_view instanceId) {
  return locationId("duel-battlefield", instanceId);
}

}  // namespace lumenfall::duel
