// A small, valid protocol v2 projection, event and receipt for the viewer p1 against p2, and edits
// that break one rule each.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "client/core/value_checks.h"
#include "tests/native/v2/base_projection.h"

namespace lumenfall::v2::testing {

using core::Json;

inline Json baseEvent() {
  return Json::parse(R"({
    "contract": "lumenfall.protocol.v2.event",
    "seq": 1,
    "eventSeq": 5,
    "stateVersion": 7,
    "timingPoint": "card-drawn",
    "audience": {"visibility": "public"},
    "payload": {
      "playerId": {"visibility": "public", "value": "p1"},
      "card": {"visibility": "owner-only", "ownerPlayerId": "p1", "value": {"cardId": "c-ember-1"}},
      "secret": {"visibility": "hidden"}
    }
  })");
}

inline Json baseProjection() {
  return Json::parse(kBaseProjectionText);
}

inline Json baseReceipt() {
  return Json::parse(R"({"type": "command-receipt", "protocolVersion": "2.0.0", "commandId": "cmd-1",
    "stateVersion": 8, "eventSeq": 6, "accepted": true, "duplicate": false, "rejection": null})");
}

inline Json projectionPacket(Json projection) {
  return {{"type", "projection"}, {"protocolVersion", "2.0.0"}, {"projection", std::move(projection)}};
}

inline Json eventPacket(Json event) {
  return {{"type", "event"}, {"protocolVersion", "2.0.0"}, {"event", std::move(event)}};
}

using Edit = std::function<void(Json&)>;

inline Edit set(std::string pointer, Json value) {
  return [pointer = std::move(pointer), value = std::move(value)](Json& json) {
    json[Json::json_pointer(pointer)] = value;
  };
}

// Removes a member of a record or an element of an array.
inline Edit erase(std::string pointer) {
  return [pointer = std::move(pointer)](Json& json) {
    const Json::json_pointer path(pointer);
    Json& parent = json[path.parent_pointer()];
    if (parent.is_array()) {
      parent.erase(static_cast<std::size_t>(std::stoul(path.back())));
    } else {
      parent.erase(path.back());
    }
  };
}

inline Edit append(std::string pointer, Json value) {
  return [pointer = std::move(pointer), value = std::move(value)](Json& json) {
    json[Json::json_pointer(pointer)].push_back(value);
  };
}

inline Edit both(Edit first, Edit second) {
  return [first = std::move(first), second = std::move(second)](Json& json) {
    first(json);
    second(json);
  };
}

// One row of a fixture table: an edit of the baseline and whether the result passes.
struct Case {
  const char* name;
  Edit edit;
  bool accepted;
};

inline std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

}  // namespace lumenfall::v2::testing
