#pragma once
// The practice opponent in the synthetic-demo and foundation rooms: it reads its own match projection
// and answers with a command a client could send.
#include <optional>
#include <string>

#include "server/core/json_checks.h"

namespace lumenfall::server::opponent {

// The next command for `playerId`, or none while the other player is to act or the match is over. It
// answers its own prompt by resolving it, plays what it can afford (aiming spells at the other player,
// which scores) and then passes.
std::optional<Json> chooseDemoCommand(const Json& projection, const std::string& playerId);

}  // namespace lumenfall::server::opponent
