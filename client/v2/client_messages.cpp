/*
 * Builds the JSON that the client sends, in two layers: command records such as play or move, and
 * the messages around them. Each builder starts from typed(), which sets the type, and adds its
 * own fields. A command record comes without commandId and stateVersion; withCommandIdentity has
 * to fill them in before commandMessage wraps the record, since commandMessage copies it as it is.
 * The builders keep no state and do not check the ids and names they are given.
 */
#include "client/v2/client_messages.h"

#include <algorithm>

#include "client/core/json_access.h"

namespace lumenfall::v2 {
namespace {

using core::member;

Json typed(std::string_view type) {
  Json message = Json::object();
  message["type"] = type;
  return message;
}

// Room versions are whole numbers in practice: sent as such, not as 4.0.
Json numberJson(double number) {
  // 4.0 becomes the integer 4, while 4.5 stays a double. The safe-integer test comes before the
  // cast, so that the cast cannot lose a fraction or overflow.
  const Json asDouble(number);
  if (core::isSafeInteger(asDouble)) return Json(static_cast<std::int64_t>(number));
  return asDouble;
}

// The rune commands differ only in their type, so their fields are set in one place.
Json runeCommand(std::string_view type, std::string_view runeObjectId, std::int64_t zoneEntryId) {
  Json command = typed(type);
  command["runeObjectId"] = runeObjectId;
  command["zoneEntryId"] = zoneEntryId;
  return command;
}

}  // namespace

Json helloMessage(const std::optional<V2SessionInfo>& resume, std::int64_t afterEventSeq) {
  Json hello = typed("hello");
  hello["protocolVersion"] = kProtocolVersion;
  // Without a seat afterEventSeq is not sent at all; with one, a value of -1 goes out as 0.
  if (resume) {
    hello["roomId"] = resume->roomId;
    hello["resumeToken"] = resume->resumeToken;
    hello["afterEventSeq"] = std::max<std::int64_t>(0, afterEventSeq);
  }
  return hello;
}

Json createRoomMessage(std::string_view playerName, std::string_view requestId) {
  Json message = typed("create-room");
  message["playerName"] = playerName;
  message["rulesetId"] = kCreateRoomRulesetId;
  message["requestId"] = requestId;
  return message;
}

Json joinRoomMessage(std::string_view roomId, std::string_view playerName, std::string_view requestId) {
  Json message = typed("join-room");
  message["roomId"] = roomId;
  message["playerName"] = playerName;
  message["requestId"] = requestId;
  return message;
}

Json submitDeckMessage(double expectedRoomVersion, const cards::DeckWire& deck, std::string_view requestId) {
  // Starts as an object, not null, so a deck without any entries is sent as {} instead of null.
  Json zones = Json::object();
  for (const cards::DeckZone zone : cards::kDeckZones) {
    const std::vector<cards::DeckEntry>& entries = deck.zone(zone);
    if (entries.empty()) continue;
    Json list = Json::array();
    for (const cards::DeckEntry& entry : entries)
      list.push_back({{"cardId", entry.cardId}, {"quantity", entry.quantity}});
    // list is moved from here; the next zone starts with a fresh one.
    zones[std::string(cards::deckZoneName(zone))] = std::move(list);
  }
  Json message = typed("submit-deck");
  message["expectedRoomVersion"] = numberJson(expectedRoomVersion);
  message["deck"] = std::move(zones);
  message["requestId"] = requestId;
  return message;
}

Json setReadyMessage(double expectedRoomVersion, bool ready, std::string_view requestId) {
  Json message = typed("set-ready");
  message["expectedRoomVersion"] = numberJson(expectedRoomVersion);
  message["ready"] = ready;
  message["requestId"] = requestId;
  return message;
}

Json commandMessage(const Json& command) {
  Json message = typed("command");
  message["protocolVersion"] = kProtocolVersion;
  message["command"] = command;
  return message;
}

// The inverse of locationJson. A location of another kind, or one whose id is missing or not a
// string, gives none. The id is copied, so the result does not depend on the JSON staying alive.
std::optional<V2Destination> destinationOf(const Json& location) {
  const Json& kind = member(location, "kind");
  if (core::textEquals(kind, "base") && member(location, "playerId").is_string()) {
    return V2Destination{V2Destination::Kind::Base, std::string(core::textOf(member(location, "playerId")))};
  }
  if (core::textEquals(kind, "battlefield") && member(location, "battlefieldId").is_string()) {
    return V2Destination{V2Destination::Kind::Battlefield,
                         std::string(core::textOf(member(location, "battlefieldId")))};
  }
  return std::nullopt;
}

Json locationJson(const V2Destination& destination) {
  // A brace list made up of pairs that start with a string becomes a JSON object, not an array;
  // the other records written this way rely on the same rule.
  if (destination.kind == V2Destination::Kind::Base) return {{"kind", "base"}, {"playerId", destination.id}};
  return {{"kind", "battlefield"}, {"battlefieldId", destination.id}};
}

Json playCommand(std::string_view cardObjectId, const std::optional<V2Destination>& destination,
                 const std::vector<V2PlayTarget>& targets) {
  Json command = typed("play");
  command["cardObjectId"] = cardObjectId;
  // An absent destination or an empty target list leaves its key out of the command; neither is
  // sent as null or [].
  if (destination) command["destination"] = locationJson(*destination);
  if (!targets.empty()) {
    Json list = Json::array();
    for (const V2PlayTarget& target : targets) {
      Json record = {{"kind", "object"}, {"objectId", target.objectId}};
      // Written only when the target has one, so a missing entry id is not sent as 0 or null.
      if (target.zoneEntryId) record["zoneEntryId"] = *target.zoneEntryId;
      list.push_back(std::move(record));
    }
    command["targets"] = std::move(list);
  }
  return command;
}

Json passCommand() {
  return typed("pass");
}

Json mulliganCommand(const std::vector<std::string>& selectedObjectIds) {
  Json command = typed("mulligan");
  command["selectedObjectIds"] = selectedObjectIds;
  return command;
}

Json runeEnergyCommand(std::string_view runeObjectId, std::int64_t zoneEntryId) {
  return runeCommand("rune-energy", runeObjectId, zoneEntryId);
}

Json runePowerCommand(std::string_view runeObjectId, std::int64_t zoneEntryId) {
  return runeCommand("rune-power", runeObjectId, zoneEntryId);
}

Json moveCommand(std::string_view objectId, const V2Destination& to) {
  Json command = typed("move");
  command["objectId"] = objectId;
  // Not interchangeable with locationJson: a move names the place under "zone" and a battlefield's
  // id under "locationId", where a play uses "kind" and "battlefieldId".
  command["to"] = to.kind == V2Destination::Kind::Base ? Json{{"zone", "base"}, {"playerId", to.id}}
                                                       : Json{{"zone", "battlefield"}, {"locationId", to.id}};
  return command;
}

Json endTurnCommand() {
  return typed("end-turn");
}

Json advanceCommand() {
  return typed("advance");
}

Json combatDamageCommand(std::string_view combatId, const std::vector<V2DamageAssignment>& assignments) {
  Json command = typed("combat-damage");
  command["combatId"] = combatId;
  // Unlike the targets of a play, assignments is written even when empty, as [].
  Json list = Json::array();
  for (const V2DamageAssignment& assignment : assignments) {
    list.push_back({{"unitObjectId", assignment.unitObjectId}, {"amount", assignment.amount}});
  }
  command["assignments"] = std::move(list);
  return command;
}

Json concedeCommand() {
  return typed("concede");
}

// Works on its own copy of the record and returns it; a value that is not an object comes back
// unchanged, as it has no fields to fill.
Json withCommandIdentity(Json command, std::string_view commandId, std::int64_t stateVersion) {
  if (!command.is_object()) return command;
  if (!core::member(command, "commandId").is_string()) command["commandId"] = commandId;
  // A version already present wins: a `choose` record built for version 12 keeps 12 even when 15
  // is passed here.
  if (!command.contains("stateVersion")) command["stateVersion"] = stateVersion;
  return command;
}

}  // namespace lumenfall::v2
