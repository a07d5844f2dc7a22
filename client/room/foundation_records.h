// The match payloads of synthetic-demo and foundation rooms: projection, match events, prompt,
// action options and the four commands the player sends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/value_checks.h"

namespace lumenfall::room {

// isLegacyProjection compares a projection's schema with this exact text, so an absent or
// different schema takes the legacy path in the match panels.
inline constexpr std::string_view kFoundationProjectionSchema = "lumenfall.projection.v1";
inline constexpr std::string_view kActionOptionsContract = "lumenfall.action-options.v1";
// The order here is the display order, since playerZones walks this array from front to back. A
// name added here also needs an entry in kZoneLabels, or zoneLabel falls back to the raw name.
inline constexpr std::array<std::string_view, 12> kZoneNames{"base",      "board",   "battlefield", "champion",
                                                             "legend",    "rune",    "hand",        "deck",
                                                             "rune-deck", "discard", "banish",      "chain"};

using CountMap = std::vector<std::pair<std::string, std::int64_t>>;

struct HandCard {
  std::string instanceId;
  std::string cardId;
  bool operator==(const HandCard&) const = default;
};

struct FoundationPlayer {
  std::string id;
  std::string name;
  // Carried separately from `hand`. The zone views do not read it: they take zoneCounts first and
  // the length of the object list second.
  std::int64_t handCount = 0;
  // Supplies the hand zone in the legacy form only; in the foundation form playerObjects finds
  // hand cards among the projection's `objects`.
  std::vector<HandCard> hand;
  std::optional<std::int64_t> life;
  std::optional<std::int64_t> mana;
  std::optional<std::int64_t> score;
  std::optional<std::int64_t> energy;
  std::optional<CountMap> power;
  // An absent map or entry means the count is unknown, which is different from an entry of 0:
  // playerZones keeps a zone counted as 0 and leaves out one with neither count nor objects.
  std::optional<CountMap> zoneCounts;
  // None and an empty list differ: with none, computeActionState says it is waiting for the
  // server's list, while an empty list makes a selected card unplayable.
  std::optional<std::vector<std::string>> playableInstanceIds;
};

struct BoardObject {
  std::string objectId;
  std::string cardId;
  std::string zone;
  std::string controllerId;
  // Zones are grouped by this id and not by controllerId, so an object controlled by the opponent
  // still appears among its owner's zones.
  std::string ownerPlayerId;
  bool faceUp = true;
  std::optional<CountMap> counters;
  std::optional<std::int64_t> damage;
};

struct PromptOption {
  std::string id;
  std::string label;
};

struct Prompt {
  std::string id;
  std::string ownerPlayerId;
  // The player who has to answer. computeActionState compares this id, not ownerPlayerId, with the
  // viewer.
  std::string playerId;
  std::int64_t stateVersion = 0;
  std::string status;
  std::string taskId;
  std::string reason;
  bool optional = false;
  std::vector<PromptOption> options;
};

// One match event; the fields beyond the first four are set according to `type`.
struct MatchEvent {
  std::string type;
  // The event's identity when lists are merged: mergeEvents keeps one event per number and sorts
  // by it.
  std::int64_t seq = 0;
  std::int64_t turnNumber = 0;
  std::string activePlayerId;
  std::optional<std::string> playerId;
  std::vector<std::string> playerIds;
  std::optional<std::int64_t> mana;
  // Takes precedence over `mana` in the turn-started texts, which fall back to `mana` only when
  // this is absent.
  std::optional<std::int64_t> energy;
  std::optional<std::string> instanceId;
  std::optional<std::string> cardId;
  std::optional<std::string> promptId;
  std::optional<std::string> reason;
  std::optional<bool> optional;
  std::optional<std::string> optionId;
  std::optional<std::string> sourceCardId;
  std::optional<std::string> sourcePlayerId;
  std::optional<std::string> targetPlayerId;
  std::optional<std::int64_t> amount;
  std::optional<std::string> targetObjectId;
  std::optional<std::string> taskId;
  std::optional<bool> autoResolved;
  std::optional<std::string> winnerPlayerId;
};

struct Target {
  enum class Kind { Object, Player };
  Kind kind = Kind::Object;
  std::string id;  // the object id or the player id
  // Kind takes part in the comparison, so an object and a player that share an id are still two
  // different targets.
  bool operator==(const Target&) const = default;
};

// One flat record serves all four command types, and Pass and Concede use none of the fields below
// `type`. Equality compares every field, so a leftover value in a field the type does not use
// makes two otherwise equal commands differ.
struct FoundationCommand {
  enum class Type { Pass, Concede, PlayCard, RespondToPrompt };
  Type type = Type::Pass;
  std::string instanceId;                      // play-card
  // No list and an empty list compare as different commands.
  std::optional<std::vector<Target>> targets;  // play-card
  std::string promptId;                        // respond-to-prompt
  std::string optionId;                        // respond-to-prompt
  std::optional<std::int64_t> stateVersion;    // respond-to-prompt
  bool operator==(const FoundationCommand&) const = default;
};

struct TargetPolicy {
  std::int64_t minTargets = 0;
  std::int64_t maxTargets = 0;
  std::vector<Target> options;
};

struct ActionOption {
  std::string id;
  FoundationCommand command;
  TargetPolicy targetPolicy;
  bool enabled = false;
  std::optional<std::string> blockedReason;
};

struct ActionOptions {
  std::int64_t stateVersion = 0;
  std::optional<std::string> viewerPlayerId;
  std::vector<ActionOption> actions;
};

struct FoundationProjection {
  std::int64_t version = 0;
  std::int64_t eventSeq = 0;
  std::string phase;  // "main" or "ended"
  std::int64_t turnNumber = 1;
  std::string activePlayerId;
  std::optional<std::string> winnerPlayerId;
  std::optional<Prompt> prompt;
  std::optional<std::string> waitingForPlayerId;
  std::vector<FoundationPlayer> players;
  std::vector<MatchEvent> events;
  // Foundation form only (the synthetic-demo form has none of these).
  std::optional<std::string> projectionSchema;
  std::optional<std::string> rulesetId;
  std::optional<std::string> priorityPlayerId;
  std::optional<std::vector<BoardObject>> objects;
  std::optional<ActionOptions> actionOptions;

  // Tests only that a schema is present, whereas isLegacyProjection also requires its text to
  // match kFoundationProjectionSchema.
  bool isFoundationForm() const { return projectionSchema.has_value(); }
  // Callers test the result for null: an id that is not among the players gives the not-in-match
  // state in computeActionState and the raw id in playerLabel.
  const FoundationPlayer* player(std::string_view id) const;
};

// The whole projection test: every field, the cross-references, the form's own rules, and the action
// options against the projection. Nothing of a rejected projection is returned.
std::optional<FoundationProjection> readFoundationProjection(const core::Json& value);
// An empty result is the only sign of failure; the reader gives no reason, so a caller that wants
// to report one has to supply its own text.
std::optional<MatchEvent> readMatchEvent(const core::Json& value);
std::optional<FoundationCommand> readFoundationCommand(const core::Json& value);
// A target list of at most `maxLength` targets, none twice.
std::optional<std::vector<Target>> readTargetList(const core::Json& value, std::size_t maxLength);

core::Json toJson(const FoundationCommand& command);
core::Json toJson(const Target& target);

}  // namespace lumenfall::room
