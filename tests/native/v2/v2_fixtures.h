// A small, valid protocol v2 projection, event and receipt for the viewer p1 against p2, and edits
// that break one rule each.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "client/core/value_checks.h"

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
  return Json::parse(R"({
    "projectionContract": "lumenfall.protocol.v2.projection",
    "protocolVersion": "2.0.0",
    "rulesetVersion": "core-1.5",
    "matchId": "match-1",
    "viewerPlayerId": "p1",
    "stateVersion": 7,
    "eventSeq": 5,
    "phase": "main",
    "turnNumber": 3,
    "activePlayerId": "p1",
    "players": [
      {"playerId": "p1", "name": "晨星", "score": 2, "energy": 3, "xp": 0, "handCount": 1, "deckCount": 30,
       "runeDeckCount": 8, "power": {"Ember": 1, "any": 0}, "zoneCounts": {"hand": 1, "deck": 30}},
      {"playerId": "p2", "name": "暮影", "score": 1, "energy": 2, "xp": 1, "handCount": 4, "deckCount": 28,
       "runeDeckCount": 9, "power": {}, "zoneCounts": {"hand": 4}}
    ],
    "zones": [
      {"zone": "hand", "ownerPlayerId": "p1", "count": 1, "objects": [
        {"objectId": "o-hand-1", "zone": "hand", "ownerPlayerId": "p1", "faceDown": false,
         "visibility": "owner-only", "zoneEntryId": 4, "cardId": "c-ember-1", "name": "余烬学徒"}
      ]},
      {"zone": "hand", "ownerPlayerId": "p2", "count": 4},
      {"zone": "deck", "ownerPlayerId": "p1", "count": 30},
      {"zone": "trash", "ownerPlayerId": "p2", "count": 0, "objects": [], "order": []}
    ],
    "objects": [
      {"objectId": "o-unit-1", "zone": "battlefield", "ownerPlayerId": "p2", "faceDown": false,
       "visibility": "public", "zoneEntryId": 2, "controllerPlayerId": "p2", "cardId": "c-tide-3", "name": "潮汐卫士",
       "location": {"kind": "battlefield", "battlefieldId": "bf-1"}, "exhausted": false, "damage": 1, "might": 3,
       "counters": {"buff": 1}},
      {"objectId": "o-rune-1", "zone": "rune-zone", "ownerPlayerId": "p1", "faceDown": false, "visibility": "public",
       "zoneEntryId": 1, "cardId": "c-rune-ember", "location": {"kind": "base", "playerId": "p1"}},
      {"objectId": "o-facedown-1", "zone": "battlefield", "ownerPlayerId": "p2", "faceDown": true,
       "visibility": "public"}
    ],
    "chain": {"status": "open", "phase": "open", "priorityPlayerId": "p1", "focusPlayerId": null, "items": [
      {"itemId": "i-1", "controllerPlayerId": "p2", "status": "pending", "kind": "spell",
       "sourceObjectId": "o-unit-1", "sourceVisibility": "public"}
    ]},
    "priority": {"playerId": "p1", "focusPlayerId": null, "window": "open"},
    "scoring": {"victoryScore": 8, "battlefieldLocationIds": ["bf-1", "bf-2"], "players": [
      {"playerId": "p1", "points": 2, "controlledBattlefieldIds": [], "scoredBattlefieldLocationIds": ["bf-2"]},
      {"playerId": "p2", "points": 1, "controlledBattlefieldIds": ["bf-1"], "scoredBattlefieldLocationIds": []}
    ]},
    "pendingChoice": {"status": "pending", "choiceId": "ch-1", "ownerPlayerId": "p1", "stateVersion": 7,
      "kind": "select-objects", "min": 1, "max": 2, "prompt": "选择目标", "source": {"objectId": "o-hand-1"},
      "options": [
        {"id": "o-unit-1", "label": "潮汐卫士", "objectRef": {"objectId": "o-unit-1", "zoneEntryId": 2}},
        {"id": "o-rune-1", "label": "符文", "value": "o-rune-1"}
      ]},
    "winnerPlayerId": null,
    "events": [
      {"contract": "lumenfall.protocol.v2.event", "seq": 1, "eventSeq": 5, "stateVersion": 7,
       "timingPoint": "card-drawn", "audience": {"visibility": "owner-only", "ownerPlayerId": "p1"},
       "payload": {"card": {"visibility": "owner-only", "ownerPlayerId": "p1", "value": "c-ember-1"}}}
    ],
    "battlefields": [
      {"battlefieldId": "bf-1", "controllerPlayerId": "p2", "contestedByPlayerId": "p1", "staged": "combat",
       "occupantObjectIds": ["o-unit-1"]},
      {"battlefieldId": "bf-2", "controllerPlayerId": null, "contestedByPlayerId": null, "staged": "none",
       "occupantObjectIds": []}
    ],
    "combat": {"status": "active", "battlefieldId": "bf-1", "step": "damage", "combatId": "cb-1",
      "attackerPlayerId": "p1", "defenderPlayerId": "p2",
      "damage": {"attackerMight": 3, "defenderMight": 3, "attackerSubmitted": false, "expectedPlayerId": "p1"}},
    "actionOptions": {"canEndTurn": true, "canPass": true, "canAdvance": false,
      "moves": [{"objectId": "o-unit-1", "destination": {"kind": "base", "playerId": "p2"}}],
      "plays": [{"cardObjectId": "o-hand-1", "destination": {"kind": "base", "playerId": "p1"},
        "requiresDestination": true,
        "targetRequirements": [{"id": "t-1", "label": "目标", "kind": "object", "min": 1, "max": 1, "options": [
          {"id": "o-unit-1", "label": "潮汐卫士", "objectRef": {"objectId": "o-unit-1", "zoneEntryId": 2}}
        ]}]}]}
  })");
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
