// Fixed words of the "lumenfall-duel" ruleset as the room service spells them on the wire.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/core/value_checks.h"
#include "client/duel/ruleset_ids.h"

namespace lumenfall::duel {

inline constexpr std::string_view kRulesetId = kDuelRulesetId;

enum class ProjectionSchema : std::uint8_t { V1, V2, V3, V3Actions1 };
inline constexpr std::array<std::string_view, 4> kProjectionSchemaIds = {
    "lumenfall-duel-v1", "lumenfall-duel-v2", "lumenfall-duel-v3", "lumenfall-duel-v3-actions-1"};

// The value `match.schemaVersion` must hold under each projection schema.
constexpr int schemaVersionOf(ProjectionSchema schema) {
  switch (schema) {
    case ProjectionSchema::V1:
      return 1;
    case ProjectionSchema::V2:
      return 2;
    default:
      return 3;
  }
}
constexpr bool hasV3Match(ProjectionSchema schema) {
  return schemaVersionOf(schema) == 3;
}
constexpr bool hasWindowActions(ProjectionSchema schema) {
  return schema == ProjectionSchema::V3Actions1;
}

// Listed in the order the client shows them everywhere.
enum class Domain : std::uint8_t { Ember, Tide, Spark, Stone, Storm, Crown };
inline constexpr std::array<std::string_view, 6> kDomainNames = {"Ember", "Tide", "Spark", "Stone", "Storm", "Crown"};
// A rune pool's seventh power key: power not bound to a domain.
inline constexpr std::string_view kAnyPowerKey = "any";
inline constexpr std::array<std::string_view, 7> kRunePoolPowerKeys = {"Ember", "Tide",  "Spark", "Stone",
                                                                       "Storm", "Crown", "any"};

// In rules order.
enum class Phase : std::uint8_t {
  AwaitingTurnStart,
  Awaken,
  Beginning,
  Scoring,
  Channel,
  Draw,
  Main,
  Ending,
  Expiration,
  Ended
};
inline constexpr std::array<std::string_view, 10> kPhaseNames = {
    "awaiting-turn-start", "awaken", "beginning", "scoring", "channel", "draw", "main", "ending",
    "expiration",          "ended"};

// Kinds of offered actions; a duel command's `type` uses the same words.
enum class ActionKind : std::uint8_t {
  Mulligan,
  RuneEnergy,
  RunePower,
  GoldPower,
  PayPending,
  PlayCard,
  ActivateAbility,
  PassPriority,
  PassFocus,
  StandardMove,
  AnswerPendingChoice,
  AssignCombatDamage,
  EndTurn
};
using CommandType = ActionKind;
inline constexpr std::array<std::string_view, 13> kActionKindNames = {
    "mulligan",         "rune-energy",   "rune-power", "gold-power",    "pay-pending",           "play-card",
    "activate-ability", "pass-priority", "pass-focus", "standard-move", "answer-pending-choice", "assign-combat-damage",
    "end-turn"};

constexpr bool isPaymentKind(ActionKind kind) {
  return kind <= ActionKind::PayPending;
}

// Command profiles: the payment-only profile of the first three schemas, and the window profile
// that belongs to the "lumenfall-duel-v3-actions-1" projection schema.
enum class CommandProfile : std::uint8_t { PaymentOnly, V3Actions1 };
inline constexpr std::string_view kWindowCommandProfile = "duel-command-v3-actions-1";
inline constexpr std::string_view kDuelCommandMessageType = "duel-command";

constexpr CommandProfile commandProfileOf(ProjectionSchema schema) {
  return hasWindowActions(schema) ? CommandProfile::V3Actions1 : CommandProfile::PaymentOnly;
}

template <typename Enum, std::size_t N>
constexpr std::string_view nameOf(Enum value, const std::array<std::string_view, N>& names) {
  return names[static_cast<std::size_t>(value)];
}

template <typename Enum, std::size_t N>
constexpr std::optional<Enum> enumNamed(std::string_view text, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

// For a JSON value: the enumerator its string names, none for anything else.
template <typename Enum, std::size_t N>
std::optional<Enum> enumNamed(const core::Json& value, const std::array<std::string_view, N>& names) {
  const auto* text = value.get_ptr<const core::Json::string_t*>();
  if (text == nullptr) return std::nullopt;
  return enumNamed<Enum>(std::string_view(*text), names);
}

inline std::string_view schemaId(ProjectionSchema schema) {
  return nameOf(schema, kProjectionSchemaIds);
}
inline std::string_view kindName(ActionKind kind) {
  return nameOf(kind, kActionKindNames);
}
inline std::string_view domainName(Domain domain) {
  return nameOf(domain, kDomainNames);
}
inline std::string_view phaseName(Phase phase) {
  return nameOf(phase, kPhaseNames);
}

}  // namespace lumenfall::duel
