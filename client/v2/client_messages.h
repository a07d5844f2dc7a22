// Messages this client sends to the protocol v2 service, and the command records a `command`
// message carries. Every builder gives the JSON value to send; key order carries no meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/deck.h"
#include "client/v2/server_messages.h"
#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

// `hello`, sent on every socket open; with a seat it asks to take the seat again and to be sent the
// events after `afterEventSeq` (never below 0).
Json helloMessage(const std::optional<V2SessionInfo>& resume, std::int64_t afterEventSeq);
// The player name is sent as given; the session trims it and supplies the default name.
Json createRoomMessage(std::string_view playerName, std::string_view requestId);
Json joinRoomMessage(std::string_view roomId, std::string_view playerName, std::string_view requestId);
// The deck by zone, zones without entries left out.
Json submitDeckMessage(double expectedRoomVersion, const cards::DeckWire& deck, std::string_view requestId);
Json setReadyMessage(double expectedRoomVersion, bool ready, std::string_view requestId);
Json commandMessage(const Json& command);

// A play or move destination.
struct V2Destination {
  enum class Kind { Base, Battlefield };
  Kind kind = Kind::Base;
  std::string id;  // the base's player id, or the battlefield id

  bool operator==(const V2Destination&) const = default;
};
// From a V2Location already checked.
std::optional<V2Destination> destinationOf(const Json& location);
Json locationJson(const V2Destination& destination);

struct V2PlayTarget {
  std::string objectId;
  std::optional<std::int64_t> zoneEntryId;  // left out for a candidate that has none
};

struct V2DamageAssignment {
  std::string unitObjectId;
  std::int64_t amount = 0;  // positive
};

// Command records without their identity: the session adds `commandId` and `stateVersion`.
Json playCommand(std::string_view cardObjectId, const std::optional<V2Destination>& destination,
                 const std::vector<V2PlayTarget>& targets);
Json passCommand();
Json mulliganCommand(const std::vector<std::string>& selectedObjectIds);
Json runeEnergyCommand(std::string_view runeObjectId, std::int64_t zoneEntryId);
Json runePowerCommand(std::string_view runeObjectId, std::int64_t zoneEntryId);
// `to` says `locationId` where a V2Location says `battlefieldId`.
Json moveCommand(std::string_view objectId, const V2Destination& to);
Json endTurnCommand();
Json advanceCommand();
Json combatDamageCommand(std::string_view combatId, const std::vector<V2DamageAssignment>& assignments);
Json concedeCommand();
// (`choose` records come from buildChooseCommand, which checks the answer first.)

// The record with `commandId` and `stateVersion` filled in where it has none of its own.
Json withCommandIdentity(Json command, std::string_view commandId, std::int64_t stateVersion);

}  // namespace lumenfall::v2
