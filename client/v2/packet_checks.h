// The three packets the match store folds: projection and event envelopes, and command receipts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

// The server's answer to one command. `duplicate`: the server had already executed this command id
// and answers again without executing it twice.
struct V2CommandReceipt {
  std::string commandId;
  std::int64_t stateVersion = 0;
  std::int64_t eventSeq = 0;
  bool accepted = false;
  bool duplicate = false;
  std::optional<std::string> rejection;  // the server's reason; none is null on the wire
};

bool isV2CommandReceipt(const Json& value);
std::optional<V2CommandReceipt> readV2CommandReceipt(const Json& value);

enum class V2PacketKind { Projection, Event, CommandReceipt };

// The kind of an exact projection envelope, an exact event envelope or a whole command receipt.
// The projection or event inside an envelope is not looked at here; the store checks it next.
std::optional<V2PacketKind> v2StorePacketKind(const Json& value);
bool isV2StorePacket(const Json& value);

}  // namespace lumenfall::v2
