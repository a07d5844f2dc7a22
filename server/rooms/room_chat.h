#pragma once
// A room's chat: messages numbered 1, 2, 3... in the order the room accepted them, each message id
// accepted once, up to a fixed capacity.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/core/json_checks.h"

namespace lumenfall::server {

struct ChatMessage {
  std::int64_t seq = 0;
  std::string messageId;
  std::string playerId;
  std::string playerName;
  std::string text;
};

class RoomChat {
 public:
  enum class Outcome { accepted, duplicate, conflict, full };
  struct Result {
    Outcome outcome;
    std::int64_t seq = 0;
  };

  explicit RoomChat(std::size_t capacity) : capacity_(capacity) {}

  Result append(const std::string& messageId, const std::string& playerId, const std::string& playerName,
                const std::string& text);

  std::int64_t count() const { return static_cast<std::int64_t>(messages_.size()); }
  // Messages with sequence numbers in (after, after + limit], as chat records.
  Json recordsAfter(std::int64_t after, std::size_t limit) const;

 private:
  std::size_t capacity_;
  std::vector<ChatMessage> messages_;
  std::unordered_map<std::string, std::size_t> byMessageId_;
};

}  // namespace lumenfall::server
