#pragma once
// The room protocol's view of a practice duel: the `duel-projection` of one viewer (schema
// "lumenfall-duel-v3-actions-1") with the actions offered to that viewer, and the reader of the
// `duel-command` payloads sent back.
#include <optional>
#include <string>

#include "server/core/json_checks.h"
#include "server/duel/practice_duel.h"

namespace lumenfall::server::duel {

inline constexpr std::string_view kDuelProjectionSchema = "lumenfall-duel-v3-actions-1";
inline constexpr std::string_view kDuelCommandProfile = "duel-command-v3-actions-1";

struct DuelCatalogStamp {
  std::string dataVersion;
  std::string digest;
};

// Location ids: the compact JSON text of ["duel-base", playerId] or ["duel-battlefield", instanceId].
std::string baseLocationId(const std::string& playerId);
std::string battlefieldLocationId(const std::string& instanceId);
std::string locationIdOf(const PracticeDuel& duel, int location);

// The projection one viewer may see; a null viewer is a spectator and is offered nothing.
Json duelProjectionFor(const PracticeDuel& duel, std::optional<std::size_t> viewer, const DuelCatalogStamp& catalog);

// A `duel-command` payload read into an engine command; nothing when it is not a valid command of the
// "duel-command-v3-actions-1" profile (or names a location the match does not have).
std::optional<DuelCommand> readRoomDuelCommand(const Json& command, const PracticeDuel& duel);

}  // namespace lumenfall::server::duel
