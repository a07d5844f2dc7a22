/*
 * Keeps a room's chat in an append-only vector where the message with number n sits at index n -
 * 1, plus a map from message id to index. append fills both together, and recordsAfter relies on
 * that layout to turn a sequence number straight into a position.
 */
#include "server/rooms/room_chat.h"

#include <algorithm>

namespace lumenfall::server {

RoomChat::Result RoomChat::append(const std::string& messageId, const std::string& playerId,
                                  const std::string& playerName, const std::string& text) {
  // Looked up before the capacity check, so a resend of a stored message still gets its original
  // number when the chat is full.
  if (const auto it = byMessageId_.find(messageId); it != byMessageId_.end()) {
    const ChatMessage& kept = messages_[it->second];
    // A resend carries the same author and text; anything else reusing the id is refused.
    if (kept.playerId == playerId && kept.text == text) return {Outcome::duplicate, kept.seq};
    return {Outcome::conflict, kept.seq};
  }
  if (messages_.size() >= capacity_) return {Outcome::full, 0};
  const std::int64_t seq = count() + 1;
  messages_.push_back({seq, messageId, playerId, playerName, text});
  byMessageId_.emplace(messageId, messages_.size() - 1);
  return {Outcome::accepted, seq};
}

Json RoomChat::recordsAfter(std::int64_t after, std::size_t limit) const {
  Json out = Json::array();
  // With 5 messages, after 3 and limit 10, the loop covers indices 3 and 4, which are numbers 4
  // and 5.
  const auto begin = static_cast<std::size_t>(std::clamp<std::int64_t>(after, 0, count()));
  const std::size_t end = std::min(messages_.size(), begin + limit);
  for (std::size_t i = begin; i < end; ++i) {
    const ChatMessage& m = messages_[i];
    out.push_back({{"seq", m.seq},
                   {"messageId", m.messageId},
                   {"playerId", m.playerId},
                   {"playerName", m.playerName},
                   {"text", m.text}});
  }
  return out;
}

}  // namespace lumenfall::server
