/*
 * Stores the seat as a JSON object of three strings under one key and reads it back, checking its
 * shape but leaving the test for empty values to isResumableSeat.
 */
#include "client/v2/session_resume_record.h"

#include "client/core/json_access.h"
#include "client/core/value_checks.h"

namespace lumenfall::v2 {

std::optional<V2SessionInfo> parseV2ResumeRecord(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // With exceptions turned off, malformed text comes back as a discarded value instead of
  // throwing.
  const Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const Json& roomId = core::member(value, "roomId");
  const Json& playerId = core::member(value, "playerId");
  const Json& resumeToken = core::member(value, "resumeToken");
  // Empty strings pass: a record with roomId "" is returned as a seat, which isResumableSeat then
  // refuses.
  if (!roomId.is_string() || !playerId.is_string() || !resumeToken.is_string()) return std::nullopt;
  return V2SessionInfo{roomId.get<std::string>(), playerId.get<std::string>(), resumeToken.get<std::string>()};
}

std::optional<V2SessionInfo> readV2ResumeRecord(core::Storage& storage) {
  const core::StorageRead read = storage.read(kV2ResumeRecordKey);
  if (!read.ok || !read.value) return std::nullopt;
  return parseV2ResumeRecord(*read.value);
}

bool writeV2ResumeRecord(core::Storage& storage, const std::optional<V2SessionInfo>& session) {
  // The empty text is a second way to forget the seat, since parseV2ResumeRecord reads it as no
  // record.
  if (!session) return storage.remove(kV2ResumeRecordKey) || storage.write(kV2ResumeRecordKey, "");
  Json record = Json::object();
  record["roomId"] = session->roomId;
  record["playerId"] = session->playerId;
  record["resumeToken"] = session->resumeToken;
  return storage.write(kV2ResumeRecordKey, record.dump());
}

bool isResumableSeat(const V2SessionInfo& session) {
  return !session.roomId.empty() && !session.playerId.empty() && !session.resumeToken.empty();
}

}  // namespace lumenfall::v2
