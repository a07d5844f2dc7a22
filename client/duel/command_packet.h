// The `duel-command` message with the window profile, built whole by the table or the actions
// panel and handed to the session, which keeps its ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/core/value_checks.h"
#include "client/duel/duel_command.h"

namespace lumenfall::duel {

struct PacketIds {
  std::string requestId;
  std::string commandId;
};

struct CommandPacket {
  std::string requestId;
  std::string commandId;
  std::int64_t expectedVersion = 0;
  DuelCommand command;
};

// Exact keys, the two literals, non-blank ids, a count version and a command accepted under the
// window profile. Pure; never throws.
bool checkCommandPacket(const core::Json& packet);
std::optional<CommandPacket> readCommandPacket(const core::Json& packet);
core::Json toJson(const CommandPacket& packet);

// The ids "p4-req-T-N" and "p4-cmd-T-N": T the time in milliseconds since 1970 and N the counter
// value, both in lower-case base 36.
PacketIds packetIdsAt(std::int64_t epochMilliseconds, std::uint64_t counter);

// A private counter starting at 0, increased before every pair, so that two pairs made within the
// same millisecond still differ.
class PacketIdCounter {
 public:
  PacketIds next(std::int64_t epochMilliseconds);

 private:
  std::uint64_t counter_ = 0;
};

// A fresh pair from the client's own counter (event thread only).
PacketIds newPacketIds(std::int64_t epochMilliseconds);

}  // namespace lumenfall::duel
