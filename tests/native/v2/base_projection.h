// The text of a small, valid protocol v2 projection for the viewer p1 against p2: every part of the
// table filled once (hand, board, chain, a pending choice, combat, actions). Shared by the tests and the
// benchmarks, which have no test framework.
#pragma once

#include <string_view>

namespace lumenfall::v2::testing {

// Holds one JSON object as a raw string whose parts refer to each other, so a change in one place
// usually needs another elsewhere. State version 7 stands in the projection, its pending choice
// and its embedded event, and event number 5 in both the projection and that event. Object
// o-unit-1 with zone entry 2 is listed once and then named again by the choice, the chain, the
// battlefield, the combat and the actions. The match store tests build on this layout: they erase
// zones[0], p1's open hand, when they change the viewer, and expect exactly one embedded event.
inline constexpr std::string_view kBaseProjectionText = R"({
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
  })";

}  // namespace lumenfall::v2::testing
