/*
 * Keeps a held session as one JSON object under kResumeRecordKey and turns it back into a
 * HeldSession only after checking its shape, so the field names written by one function must match
 * those the other requires.
 */
#include "client/room/session_resume_record.h"

#include "client/core/json_access.h"

namespace lumenfall::room {

std::optional<HeldSession> readResumeRecord(platform::Storage& storage) {
  const auto stored = storage.read(kResumeRecordKey);
  if (!stored.ok || !stored.value) return std::nullopt;
  // With exceptions turned off by the last argument, malformed text gives a discarded value, which
  // the object check below rejects.
  const core::Json value = core::Json::parse(*stored.value, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"playerId", "resumeToken", "roomId", "serverUrl"}) {
    if (!core::member(value, key).is_string()) return std::nullopt;
  }
  return HeldSession{std::string(core::textOf(core::member(value, "roomId"))),
                     std::string(core::textOf(core::member(value, "playerId"))),
                     std::string(core::textOf(core::member(value, "resumeToken"))),
                     std::string(core::textOf(core::member(value, "serverUrl")))};
}

void storeResumeRecord(platform::Storage& storage, const std::optional<HeldSession>& session) {
  if (!session) {
    storage.remove(kResumeRecordKey);
    return;
  }
  core::Json record = core::Json::object();
  record["roomId"] = session->roomId;
  record["playerId"] = session->playerId;
  record["resumeToken"] = session->resumeToken;
  record["serverUrl"] = session->serverUrl;
  // The replace handler writes U+FFFD for invalid UTF-8, where the default strict one would make
  // dump throw.
  storage.write(kResumeRecordKey, record.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

}  // namespace lumenfall::room
