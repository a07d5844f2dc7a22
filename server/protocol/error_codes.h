/*
 * Holds the code strings of error answers as constants over literals, which live for the whole
 * run, so views of them can be passed around freely. Programs compare these strings exactly, so
 * changing a value changes the protocol even though the code still compiles.
 */
#pragma once
#include <string_view>

namespace lumenfall::server::codes {

// Connection and room codes.
inline constexpr std::string_view kProtocolError = "protocol-error";
// This group is spelled with hyphens and the rules group with underscores. Both travel in the same
// code field, so a new code must follow the spelling of its group.
inline constexpr std::string_view kHandshakeRequired = "handshake-required";
inline constexpr std::string_view kAlreadyInRoom = "already-in-room";
inline constexpr std::string_view kRoomNotFound = "room-not-found";
inline constexpr std::string_view kRoomFull = "room-full";
inline constexpr std::string_view kInvalidToken = "invalid-token";
inline constexpr std::string_view kSessionReplaced = "session-replaced";
inline constexpr std::string_view kCommandRejected = "command-rejected";
inline constexpr std::string_view kStaleVersion = "stale-version";
inline constexpr std::string_view kIdempotencyConflict = "idempotency-conflict";
inline constexpr std::string_view kCapacityExceeded = "capacity-exceeded";
inline constexpr std::string_view kInvalidDeck = "invalid-deck";

// Rules codes of the match engines, written with underscores as clients expect.
inline constexpr std::string_view kInvalidCommand = "invalid_command";
// A client would take not-your-turn for a different code, so the underscores must stay.
inline constexpr std::string_view kNotYourTurn = "not_your_turn";
inline constexpr std::string_view kPromptRequired = "prompt_required";
inline constexpr std::string_view kPromptNotFound = "prompt_not_found";
inline constexpr std::string_view kPromptExpired = "prompt_expired";
inline constexpr std::string_view kInvalidPromptAnswer = "invalid_prompt_answer";
inline constexpr std::string_view kCardNotFound = "card_not_found";
inline constexpr std::string_view kNotEnoughMana = "not_enough_mana";
inline constexpr std::string_view kGameEnded = "game_ended";

}  // namespace lumenfall::server::codes
