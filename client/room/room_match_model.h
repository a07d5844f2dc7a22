// What the room-protocol match panels show, derived from the session's projection: each player's zones
// as the viewer may see them, the action state with its blocking text, the merged event list and the
// texts of events. Views of the projection only; nothing here is kept between projections.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/card_catalog.h"
#include "client/room/foundation_records.h"

namespace lumenfall::room {

// True for the synthetic-demo form and when there is no projection.
bool isLegacyProjection(const FoundationProjection* projection);

std::string_view zoneLabel(std::string_view zone);

struct ZoneObject {
  std::string objectId;
  std::string cardId;
};

struct ZoneView {
  std::string zone;
  bool awaiting = false;  // no player view yet
  bool ready = false;
  std::vector<ZoneObject> objects;    // what the viewer may see
  std::optional<std::int64_t> count;  // none: unknown
};

// The player's zones in display order. `player` null: all twelve zones, awaiting.
std::vector<ZoneView> playerZones(const FoundationProjection* projection, const FoundationPlayer* player,
                                  std::string_view viewerId);
// The player's own objects of one zone (hand cards in the legacy form).
std::vector<ZoneObject> playerObjects(const FoundationProjection& projection, const FoundationPlayer& player,
                                      std::string_view zone);

struct ActionState {
  bool connected = false;
  bool mayPass = false;
  bool mayPlay = false;
  bool mayRespond = false;
  std::optional<std::string_view> blocking;
};

ActionState computeActionState(bool connected, bool commandPending, const FoundationProjection* projection,
                               std::string_view viewerId, const std::optional<std::string>& selectedInstanceId);

// The projection's events and the later ones, one per seq (a later copy wins), in ascending seq.
std::vector<MatchEvent> mergeEvents(const FoundationProjection* projection, const std::vector<MatchEvent>& later);

// The player's name, else the id; "无" for none.
std::string playerLabel(const FoundationProjection* projection, const std::optional<std::string>& playerId);

struct EventSummary {
  std::string title;
  std::string text;
};
// The status panel's line for an event (players by name).
EventSummary statusEventSummary(const FoundationProjection* projection, const MatchEvent& event);
// The event log's text (players and cards by raw id).
std::string eventLogText(const MatchEvent& event);

struct CardInfo {
  std::string title;
  std::optional<std::string> imageUrl;
  std::string typeLabel;
  bool implemented = false;
};

// Looked up by printing id, else by canonical card id.
std::optional<CardInfo> cardInfo(const cards::CatalogCard* card);
const cards::CatalogCard* findCard(const cards::CardCatalog* catalog, std::string_view cardId);

}  // namespace lumenfall::room
