/*
 * Keeps a room's counters and its bounded event log, and renders them as JSON. Adding an event
 * goes through pushEvent, which moves both the version and the event sequence, while a status
 * change moves the version alone. The version can therefore run ahead of the sequence, and the two
 * must not be used for each other.
 */
#include "server/rooms/room.h"

#include "server/core/sha256.h"
#include "server/protocol/client_messages.h"

namespace lumenfall::server {

std::string_view statusName(RoomStatus status) {
  switch (status) {
    case RoomStatus::waiting:
      return "waiting";
    case RoomStatus::playing:
      return "playing";
    case RoomStatus::ended:
      return "ended";
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // when a new status is not handled.
  return "waiting";
}

// The history is raised to at least 1, since with 0 pushEvent would drop each event as soon as it
// was added.
Room::Room(std::string id, std::string rulesetId, std::optional<EventRegion> region, std::size_t chatCapacity,
           std::size_t eventHistory)
    : chat(chatCapacity),
      id_(std::move(id)),
      rulesetId_(std::move(rulesetId)),
      region_(std::move(region)),
      eventHistory_(std::max<std::size_t>(eventHistory, 1)) {}

bool Room::hasOwnerDeckConfirmations() const {
  return rulesetId_ == kFoundation || rulesetId_ == kDuel;
}

// Null when nobody has this id. The pointer leads into the players vector, so adding or removing
// players can invalidate it.
RoomPlayer* Room::player(const std::string& playerId) {
  for (auto& p : players_) {
    if (p.id == playerId) return &p;
  }
  return nullptr;
}

// Moves the counters before building the event, so it carries its own number. The first event gets
// 1, which lets a cursor of 0 mean nothing seen yet.
void Room::pushEvent(Json event) {
  ++roomEventSeq_;
  ++roomVersion_;
  Json full = {{"type", event["type"]}, {"seq", roomEventSeq_}, {"roomId", id_}};
  // Copied after the stamp, so an event must not bring its own seq or roomId: it would overwrite
  // the values set above.
  for (auto& [key, value] : event.items()) {
    if (key != "type") full[key] = value;
  }
  events_.push_back(std::move(full));
  while (events_.size() > eventHistory_) events_.pop_front();
}

void Room::addEvent(std::string_view type, const std::string& playerId, std::optional<bool> ready) {
  Json event = {{"type", type}, {"playerId", playerId}};
  if (ready) event["ready"] = *ready;
  pushEvent(std::move(event));
}

void Room::addGameStarted() {
  pushEvent({{"type", "game-started"}});
}

void Room::setStatus(RoomStatus status) {
  // Setting the same status again must not move the version, or clients holding the current one
  // would be stale for no reason.
  if (status_ == status) return;
  status_ = status;
  ++roomVersion_;
}

Json Room::record() const {
  Json players = Json::array();
  for (const auto& p : players_) {
    // The resume token and the deck's contents stay out of this record; it tells only whether a
    // deck was submitted.
    players.push_back({{"id", p.id},
                       {"name", p.name},
                       {"connected", p.connected},
                       {"ready", p.ready},
                       {"deckSubmitted", p.deck.has_value()}});
  }
  Json out = {{"roomId", id_},
              {"status", statusName(status_)},
              {"rulesetId", rulesetId_},
              {"version", roomVersion_},
              {"roomVersion", roomVersion_},
              {"roomEventSeq", roomEventSeq_},
              {"players", std::move(players)}};
  if (region_) {
    const std::string policyVersion = "practice-policy-1";
    const std::string scheduleVersion = "practice-schedule-" + region_->eventDate;
    // The digest depends only on region and date. For region CN and a date D it hashes
    // "CN|D|practice-policy-1|practice-schedule-D", so rooms with the same pair show the same
    // digest.
    out["constructedRegion"] = {
        {"regionCode", region_->regionCode},
        {"eventDate", region_->eventDate},
        {"policyVersion", policyVersion},
        {"scheduleVersion", scheduleVersion},
        {"scheduleDigest", "sha256:" + sha256Hex(region_->regionCode + "|" + region_->eventDate + "|" + policyVersion +
                                                 "|" + scheduleVersion)}};
  }
  return out;
}

Json Room::eventsAfter(std::int64_t after) const {
  Json out = Json::array();
  for (const auto& event : events_) {
    // With a history of 3 and last number 5 the log holds 3, 4 and 5: asking after 1 returns those
    // three without 2, and asking after 5 returns an empty array.
    if (event["seq"].get<std::int64_t>() > after) out.push_back(event);
  }
  return out;
}

// The deck is null when the player has submitted none. Version and sequence are those at the
// moment of the call, so build this after the change it confirms.
Json Room::ownerDeckConfirmation(const RoomPlayer& player) const {
  const auto& catalog = edition();
  return {{"type", "owner-deck-confirmation"},
          {"schema", "owner-deck-confirmation-v1"},
          {"roomId", id_},
          {"playerId", player.id},
          {"rulesetId", rulesetId_},
          {"roomVersion", roomVersion_},
          {"roomEventSeq", roomEventSeq_},
          {"catalog", {{"dataVersion", catalog.dataVersion}, {"digest", catalog.digest}}},
          {"deck", player.deck ? deckWireJson(*player.deck) : Json(nullptr)}};
}

}  // namespace lumenfall::server
