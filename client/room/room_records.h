// The shared records of the room protocol: session grant, room, room player, constructed region,
// room event and chat message. Each reader checks a parsed value whole and returns the typed record,
// or nothing when any rule fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/value_checks.h"
#include "client/duel/ruleset_ids.h"

namespace lumenfall::room {

inline constexpr std::string_view kProtocolVersion = "0.2.1";

inline constexpr std::string_view kSyntheticDemo = duel::kSyntheticDemoRulesetId;
inline constexpr std::string_view kFoundationRuleset = duel::kFoundationRulesetId;
inline constexpr std::string_view kDuelRuleset = duel::kDuelRulesetId;
inline constexpr std::array<std::string_view, 3> kRulesetIds{kSyntheticDemo, kFoundationRuleset, kDuelRuleset};

struct SessionRecord {
  std::string roomId;
  std::string playerId;
  std::string resumeToken;
  bool operator==(const SessionRecord&) const = default;
};

struct RoomPlayer {
  std::string id;
  std::string name;
  bool connected = false;
  bool ready = false;
  bool deckSubmitted = false;
  bool operator==(const RoomPlayer&) const = default;
};

struct ConstructedRegion {
  std::string regionCode;
  std::string eventDate;
  std::string policyVersion;
  std::string scheduleVersion;
  std::string scheduleDigest;
  bool operator==(const ConstructedRegion&) const = default;
};

// The two-field form a client asks for when creating a room, and the query of catalogue requests.
struct EventRegion {
  std::string regionCode;
  std::string eventDate;
  bool operator==(const EventRegion&) const = default;
};

struct RoomRecord {
  std::string roomId;
  std::string status;  // "waiting", "playing" or "ended"
  std::string rulesetId;
  std::int64_t version = 0;
  std::int64_t roomVersion = 0;
  std::int64_t roomEventSeq = 0;
  std::vector<RoomPlayer> players;
  std::optional<ConstructedRegion> constructedRegion;
  bool operator==(const RoomRecord&) const = default;
};

struct RoomEvent {
  std::string type;
  std::int64_t seq = 0;
  std::string roomId;
  std::optional<std::string> playerId;
  std::optional<bool> ready;  // player-ready only
  bool operator==(const RoomEvent&) const = default;
};

struct ChatMessage {
  std::int64_t seq = 0;
  std::string messageId;
  std::string playerId;
  std::string playerName;
  std::string text;
  bool operator==(const ChatMessage&) const = default;
};

std::optional<SessionRecord> readSessionRecord(const core::Json& value);
std::optional<RoomRecord> readRoomRecord(const core::Json& value);
std::optional<RoomPlayer> readRoomPlayer(const core::Json& value);
std::optional<ConstructedRegion> readConstructedRegion(const core::Json& value);
std::optional<RoomEvent> readRoomEvent(const core::Json& value);
std::optional<ChatMessage> readChatMessage(const core::Json& value);

bool isRegionCode(std::string_view text);
bool isScheduleDigest(std::string_view text);
// The two-field region a client may send or query with: a region code and a calendar date.
bool isEventRegion(const EventRegion& region);

// Events walk the window (after, next]: each seq above the previous one and not above `next`.
bool withinSequenceWindow(const std::vector<std::int64_t>& seqs, std::int64_t after, std::int64_t next);

}  // namespace lumenfall::room
