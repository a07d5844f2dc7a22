// The protocol v2 seat kept in local storage, so that a restarted client takes its seat again.
// Nothing here ever fails outwards: an unreadable record is no record, a failed write says false.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/core/storage.h"
#include "client/v2/server_messages.h"

namespace lumenfall::v2 {

inline constexpr std::string_view kV2ResumeRecordKey = "lumenfall.desktop-client.protocol-v2-session.v1";

// The seat in the stored text: a record whose `roomId`, `playerId` and `resumeToken` are strings
// (other keys are tolerated). None for a missing or empty value, unreadable JSON or any other shape.
std::optional<V2SessionInfo> parseV2ResumeRecord(std::string_view text);
std::optional<V2SessionInfo> readV2ResumeRecord(core::Storage& storage);
// Writes the seat, or removes the key for none (setting it to the empty text where removing fails).
// False when nothing could be written.
bool writeV2ResumeRecord(core::Storage& storage, const std::optional<V2SessionInfo>& session);
// A record worth resuming: all three values non-empty.
bool isResumableSeat(const V2SessionInfo& session);

}  // namespace lumenfall::v2
