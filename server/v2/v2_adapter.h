#pragma once
// Protocol v2's view of a practice duel: per-viewer projections and events with their visibility, the
// command receipts, and the commands of the v2 vocabulary turned into engine commands.
#include <optional>
#include <string>

#include "server/core/json_checks.h"
#include "server/duel/practice_duel.h"

namespace lumenfall::server::v2 {

inline constexpr std::string_view kProtocolVersion = "2.0.0";
inline constexpr std::string_view kRulesetVersion = "core-1.5";

Json projectionFor(const duel::PracticeDuel& duel, std::optional<std::size_t> viewer);
// One engine event as `viewer` may see it: a hidden card stays hidden from everyone but its owner.
Json eventFor(const duel::PracticeDuel& duel, const duel::DuelEvent& event, std::optional<std::size_t> viewer);

Json projectionMessage(Json projection);
Json eventMessage(Json event);
Json receiptMessage(const std::string& commandId, std::int64_t stateVersion, std::int64_t eventSeq, bool accepted,
                    bool duplicate, const std::optional<std::string>& rejection);

struct CommandVerdict {
  bool accepted = false;
  std::string rejection;  // Chinese, shown to the player
};

// Runs one v2 command record for `seat`. A play is chosen, targeted and paid in one step; the engine is
// changed only when every step succeeds.
CommandVerdict applyCommand(duel::PracticeDuel& duel, std::size_t seat, const Json& command);

}  // namespace lumenfall::server::v2
