// The room lobby: the room's facts, the deck column, the player list, submission and ready, and the
// chat column. A pure view of the room view and the room gate; actions go back through callbacks.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/room/room_gate.h"
#include "client/room/room_records.h"
#include "client/ui/node.h"

namespace lumenfall::app {

std::string_view roomStatusName(std::string_view status);    // "等待中", "对局中", "已结束"
std::string rulesetDisplayName(std::string_view rulesetId);  // the id itself when unknown
// Eight UTF-16 code units at most, then "…".
std::string shortenedPlayerId(std::string_view playerId);

struct RoomLobbyInputs {
  const room::RoomRecord* room = nullptr;
  std::optional<std::string> viewerId;
  room::RoomGate gate;
  std::function<void()> syncEvents;
  std::function<void()> enterMatch;
  std::function<void()> submitDeck;
  std::function<void()> toggleReady;
};

ui::Node roomLobby(const RoomLobbyInputs& in, ui::Node deckPanel, ui::Node chat);

}  // namespace lumenfall::app
