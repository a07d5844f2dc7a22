/*
 * Turns parsed JSON of the room protocol into typed records and holds the text and order rules
 * they rest on. The readers check first and convert afterwards, so text, countOf and get<bool> run
 * only on members that have passed their checks. readRoomRecord builds on readRoomPlayer and
 * readConstructedRegion, and a failure in either empties the whole result. Nothing is kept between
 * calls, and an empty result does not tell the caller which rule failed.
 */
#include "client/room/room_records.h"

#include "client/core/json_access.h"
#include "client/core/player_name.h"

namespace lumenfall::room {

using core::countOf;
using core::hasAllowedKeys;
using core::hasExactKeys;
using core::isBoundedText;
using core::isCleanToken;
using core::isCount;
using core::Json;
using core::member;
using core::textOf;

namespace {

// Copies the member into an owned string, so a record does not depend on the JSON value it was
// read from. Callers check the member first; this helper does no checking itself.
std::string text(const Json& record, std::string_view key) {
  return std::string(textOf(member(record, key)));
}

bool isBoolean(const Json& value) {
  return value.is_boolean();
}

bool isUpperAlnumOrHyphen(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

// Accepts 2 to 16 characters, the first a capital letter and the rest capitals, digits or hyphens.
// "EU-1" passes, while "1EU", "eu" and "E" fail. The length test stands first, so text[0] is never
// read from an empty view.
bool isRegionCode(std::string_view text) {
  if (text.size() < 2 || text.size() > 16 || text[0] < 'A' || text[0] > 'Z') return false;
  for (char c : text) {
    if (!isUpperAlnumOrHyphen(c)) return false;
  }
  return true;
}

// The total length must be 7 + 64 = 71 characters. Hex digits count only in lower case, so the
// same digest written with capitals is refused.
bool isScheduleDigest(std::string_view text) {
  constexpr std::string_view prefix = "sha256:";
  if (text.size() != prefix.size() + 64 || text.substr(0, prefix.size()) != prefix) return false;
  for (char c : text.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The date is wrapped in a Json value because isCalendarDate is called on JSON here, as in
// readConstructedRegion; both paths thus share one date rule.
bool isEventRegion(const EventRegion& region) {
  return isRegionCode(region.regionCode) && core::isCalendarDate(Json(region.eventDate));
}

// Gaps are allowed, repeats and steps backwards are not. With after = 4 and next = 7, {5, 7}
// passes, {5, 5} fails on the repeat and {8} fails above the window. An empty list passes whatever
// the bounds are.
bool withinSequenceWindow(const std::vector<std::int64_t>& seqs, std::int64_t after, std::int64_t next) {
  std::int64_t previous = after;
  for (const auto seq : seqs) {
    if (seq <= previous || seq > next) return false;
    previous = seq;
  }
  return true;
}

std::optional<SessionRecord> readSessionRecord(const Json& value) {
  // The room id has a tighter bound, 64, than the player id and the token, 128. readRoomRecord and
  // readRoomEvent use the same 64, so the limits need to change together.
  if (!hasExactKeys(value, {"roomId", "playerId", "resumeToken"}) || !isBoundedText(member(value, "roomId"), 64) ||
      !isBoundedText(member(value, "playerId"), 128) || !isBoundedText(member(value, "resumeToken"), 128)) {
    return std::nullopt;
  }
  return SessionRecord{text(value, "roomId"), text(value, "playerId"), text(value, "resumeToken")};
}

std::optional<RoomPlayer> readRoomPlayer(const Json& value) {
  // The flags must be real JSON booleans, since get<bool> on another type would throw instead of
  // giving an empty result.
  if (!hasExactKeys(value, {"id", "name", "connected", "ready", "deckSubmitted"}) ||
      !isBoundedText(member(value, "id"), 128) || !isBoundedText(member(value, "name"), 128) ||
      !isBoolean(member(value, "connected")) || !isBoolean(member(value, "ready")) ||
      !isBoolean(member(value, "deckSubmitted"))) {
    return std::nullopt;
  }
  return RoomPlayer{text(value, "id"), text(value, "name"), member(value, "connected").get<bool>(),
                    member(value, "ready").get<bool>(), member(value, "deckSubmitted").get<bool>()};
}

std::optional<ConstructedRegion> readConstructedRegion(const Json& value) {
  if (!hasExactKeys(value, {"regionCode", "eventDate", "policyVersion", "scheduleVersion", "scheduleDigest"})) {
    return std::nullopt;
  }
  const Json& regionCode = member(value, "regionCode");
  const Json& policy = member(value, "policyVersion");
  const Json& schedule = member(value, "scheduleVersion");
  const Json& digest = member(value, "scheduleDigest");
  // Both version texts are opaque here: only their type and a core::utf16Length of 1 to 128 are
  // checked, with no demand on their format.
  const auto isVersionText = [](const Json& v) {
    return v.is_string() && core::utf16Length(textOf(v)) >= 1 && core::utf16Length(textOf(v)) <= 128;
  };
  if (!regionCode.is_string() || !isRegionCode(textOf(regionCode)) ||
      !core::isCalendarDate(member(value, "eventDate")) || !isVersionText(policy) || !isVersionText(schedule) ||
      !digest.is_string() || !isScheduleDigest(textOf(digest))) {
    return std::nullopt;
  }
  return ConstructedRegion{text(value, "regionCode"), text(value, "eventDate"), text(value, "policyVersion"),
                           text(value, "scheduleVersion"), text(value, "scheduleDigest")};
}

// constructedRegion stands in a separate list from the other keys because a room may come without
// it. The ruleset id must also be one of kRulesetIds, so a new ruleset has to be added there
// before its rooms can be read.
std::optional<RoomRecord> readRoomRecord(const Json& value) {
  if (!hasAllowedKeys(value, {"roomId", "status", "rulesetId", "version", "roomVersion", "roomEventSeq", "players"},
                      {"constructedRegion"}) ||
      !isBoundedText(member(value, "roomId"), 64) ||
      !core::isOneOf(member(value, "status"), {"waiting", "playing", "ended"}) ||
      !isBoundedText(member(value, "rulesetId"), 64) || !core::isOneOf(member(value, "rulesetId"), kRulesetIds) ||
      !isCount(member(value, "version")) || !isCount(member(value, "roomVersion")) ||
      !isCount(member(value, "roomEventSeq"))) {
    return std::nullopt;
  }
  const Json& players = member(value, "players");
  // A room holds one or two players; an empty list is refused just like a third entry.
  if (!players.is_array() || players.empty() || players.size() > 2) return std::nullopt;

  RoomRecord room{text(value, "roomId"),
                  text(value, "status"),
                  text(value, "rulesetId"),
                  countOf(member(value, "version")),
                  countOf(member(value, "roomVersion")),
                  countOf(member(value, "roomEventSeq")),
                  {},
                  std::nullopt};
  // Each player is compared with those already taken, so two entries with the same id refuse the
  // whole room. With at most two entries the nested loop costs one comparison.
  for (const Json& entry : players) {
    auto player = readRoomPlayer(entry);
    if (!player) return std::nullopt;
    for (const auto& other : room.players) {
      if (other.id == player->id) return std::nullopt;
    }
    room.players.push_back(std::move(*player));
  }
  // An absent region leaves the field empty and the room valid. A region that is present but fails
  // its own rules refuses the room, so the caller cannot mistake a bad region for none.
  if (value.contains("constructedRegion")) {
    room.constructedRegion = readConstructedRegion(member(value, "constructedRegion"));
    if (!room.constructedRegion) return std::nullopt;
  }
  return room;
}

std::optional<RoomEvent> readRoomEvent(const Json& value) {
  // The type is read before the rest because it decides which other keys are allowed.
  const Json& type = member(value, "type");
  if (!type.is_string()) return std::nullopt;
  const std::string_view kind = textOf(type);
  // Stays false for a kind that no branch below names, so an unknown event type is refused with
  // the ones whose keys do not fit.
  bool keysFit = false;
  if (kind == "room-created" || kind == "player-joined" || kind == "player-disconnected" ||
      kind == "player-reconnected" || kind == "deck-submitted") {
    keysFit = hasAllowedKeys(value, {"type", "seq", "roomId", "playerId"});
  } else if (kind == "player-ready") {
    keysFit =
        hasAllowedKeys(value, {"type", "seq", "roomId", "playerId", "ready"}) && isBoolean(member(value, "ready"));
  } else if (kind == "game-started") {
    keysFit = hasAllowedKeys(value, {"type", "seq", "roomId"});
  }
  if (!keysFit || !isCount(member(value, "seq"), 1) || !isBoundedText(member(value, "roomId"), 64)) return std::nullopt;
  RoomEvent event{std::string(kind), countOf(member(value, "seq")), text(value, "roomId"), std::nullopt, std::nullopt};
  // game-started concerns the whole room and leaves playerId empty; the other kinds must name a
  // player.
  if (kind != "game-started") {
    if (!isBoundedText(member(value, "playerId"), 128)) return std::nullopt;
    event.playerId = text(value, "playerId");
  }
  // The boolean check was made when the keys were matched above. For other kinds ready stays
  // empty, which is different from false.
  if (kind == "player-ready") event.ready = member(value, "ready").get<bool>();
  return event;
}

std::optional<ChatMessage> readChatMessage(const Json& value) {
  // The ids here must pass isCleanToken where the other readers use isBoundedText, and the name
  // and the text go through the shared core rules for player names and chat.
  if (!hasExactKeys(value, {"seq", "messageId", "playerId", "playerName", "text"}) ||
      !isCount(member(value, "seq"), 1) || !isCleanToken(member(value, "messageId"), 128) ||
      !isCleanToken(member(value, "playerId"), 128) || !core::isPlayerNameValue(member(value, "playerName")) ||
      !core::isChatText(member(value, "text"))) {
    return std::nullopt;
  }
  return ChatMessage{countOf(member(value, "seq")), text(value, "messageId"), text(value, "playerId"),
                     text(value, "playerName"), text(value, "text")};
}

}  // namespace lumenfall::room
