// The resume record: the held session kept in session storage, so that a reload of the client
// application can re-attach to its room.
#pragma once

#include <optional>

#include "client/platform/storage.h"
#include "client/room/room_session_state.h"

namespace lumenfall::room {

inline constexpr std::string_view kResumeRecordKey = "lumenfall.desktop-client.session";

// None when nothing is stored, storage cannot be read, or the text is not a record whose four
// fields are all strings.
std::optional<HeldSession> readResumeRecord(platform::Storage& storage);
// Writes the session, or removes the record for none; a failed write is ignored.
void storeResumeRecord(platform::Storage& storage, const std::optional<HeldSession>& session);

}  // namespace lumenfall::room
