#pragma once
// Builders of the messages the service sends over the room protocol, each in the field order clients
// write and read them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/core/json_checks.h"

namespace lumenfall::server {

struct SessionGrant {
  std::string roomId;
  std::string playerId;
  std::string resumeToken;
};

struct RequestResult {
  std::string requestId;
  std::optional<std::string> commandId;
  std::optional<std::int64_t> appliedVersion;
  std::optional<std::int64_t> eventSeq;
  std::optional<std::int64_t> roomVersion;
  std::optional<std::int64_t> roomEventSeq;
  std::optional<bool> duplicate;
};

using Frame = std::shared_ptr<const std::string>;

// Serialises a message for the wire. Text that is not valid UTF-8 is replaced rather than refused, so a
// builder never fails.
Frame toFrame(const Json& message);

Json welcomeMessage(const std::optional<SessionGrant>& session, std::optional<bool> resumed);
Json errorMessage(std::string_view code, std::string_view message, const std::optional<std::string>& requestId);
Json pongMessage();
Json requestResultMessage(const RequestResult& result);
Json roomMessage(Json room);
Json roomEventsMessage(const std::string& roomId, std::int64_t after, std::int64_t next, std::int64_t roomVersion,
                       Json events);
Json roomChatMessage(const std::string& roomId, std::int64_t after, std::int64_t next, Json messages);
Json roomChatAcceptedMessage(const std::string& roomId, const std::string& requestId, const std::string& messageId,
                             std::int64_t seq, bool duplicate);
Json projectionMessage(const std::string& roomId, Json projection);
Json eventsMessage(const std::string& roomId, std::int64_t after, std::int64_t next, std::int64_t version, Json events);

}  // namespace lumenfall::server
