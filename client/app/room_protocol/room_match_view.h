// The room-protocol match panels: both player boards, the status panel with recent results, the action
// bar, the prompt panel and the event log. They read the session's projection and merged events and
// send pass, play-card and respond-to-prompt through the callbacks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/cards/card_catalog.h"
#include "client/room/room_match_model.h"
#include "client/ui/node.h"

namespace lumenfall::app {

struct RoomMatchInputs {
  const room::FoundationProjection* projection = nullptr;
  std::vector<room::MatchEvent> events;  // merged, ascending seq
  std::string viewerId;
  bool connected = false;
  bool commandPending = false;
  const cards::CardCatalog* catalog = nullptr;
  // The address a card's image is shown from (cache, room service or none).
  std::function<std::optional<std::string>(const cards::CatalogCard&)> imageAddress;
  std::optional<std::string> selectedInstanceId;
  std::optional<std::string> pendingPromptOptionId;

  std::function<void(const std::string&)> selectCard;
  std::function<void(const std::string&)> playCard;
  std::function<void()> pass;
  std::function<void(const std::string& promptId, const std::string& optionId, std::int64_t stateVersion)> respond;
};

ui::Node playerBoard(const RoomMatchInputs& in, bool viewerSide);
ui::Node statusPanel(const RoomMatchInputs& in);
ui::Node actionBar(const RoomMatchInputs& in);
ui::Node promptPanel(const RoomMatchInputs& in);
ui::Node eventLog(const RoomMatchInputs& in);

}  // namespace lumenfall::app
