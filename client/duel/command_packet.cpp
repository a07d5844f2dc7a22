/*
 * Checks, reads and writes the duel-command message and makes its id pairs. Reading extracts
 * fields only after the whole packet has passed the check. Both toJson and the check use the same
 * key set and the same two literals, so they must change together.
 */
#include "client/duel/command_packet.h"

#include <algorithm>

#include "client/duel/json_access.h"

namespace lumenfall::duel {
namespace {

using namespace std::string_view_literals;
using core::Json;
using detail::member;

// The match is exact: a key added to toJson but not here would make each built packet fail its
// check.
constexpr std::array kPacketKeys = {"type"sv,      "commandProfile"sv,  "requestId"sv,
                                    "commandId"sv, "expectedVersion"sv, "command"sv};

// JavaScript's Number.prototype.toString(36): lower-case digits, a minus sign for negatives.
std::string base36(std::uint64_t magnitude, bool negative = false) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  // Runs at least once so that 0 gives "0". Digits come out lowest first and the sign goes last,
  // hence the reversal: 71 is 1 * 36 + 35, collected as "z1" and returned as "1z".
  do {
    out += kDigits[magnitude % 36];
    magnitude /= 36;
  } while (magnitude != 0);
  if (negative) out += '-';
  std::reverse(out.begin(), out.end());
  return out;
}

std::string signedBase36(std::int64_t value) {
  // Two's complement negation in unsigned arithmetic stays defined for the most negative value.
  const auto bits = static_cast<std::uint64_t>(value);
  return value < 0 ? base36(~bits + 1, true) : base36(bits);
}

bool passesCheck(const Json& packet) {
  return core::hasExactKeys(packet, kPacketKeys) &&
         detail::textEquals(member(packet, "type"), kDuelCommandMessageType) &&
         detail::textEquals(member(packet, "commandProfile"), kWindowCommandProfile) &&
         core::isNonBlank(member(packet, "requestId")) && core::isNonBlank(member(packet, "commandId")) &&
         core::isCount(member(packet, "expectedVersion")) &&
         checkDuelCommand(member(packet, "command"), CommandProfile::V3Actions1);
}

}  // namespace

bool checkCommandPacket(const Json& packet) {
  try {
    // An exception during the check counts as a refusal.
    return passesCheck(packet);
  } catch (...) {
    return false;
  }
}

std::optional<CommandPacket> readCommandPacket(const Json& packet) {
  if (!checkCommandPacket(packet)) return std::nullopt;
  std::optional<DuelCommand> command = readDuelCommand(member(packet, "command"), CommandProfile::V3Actions1);
  if (!command) return std::nullopt;
  try {
    return CommandPacket{std::string(detail::textOf(member(packet, "requestId"))),
                         std::string(detail::textOf(member(packet, "commandId"))),
                         detail::countOf(member(packet, "expectedVersion")), std::move(*command)};
  } catch (...) {
    return std::nullopt;
  }
}

Json toJson(const CommandPacket& packet) {
  Json out = Json::object();
  out["type"] = kDuelCommandMessageType;
  out["commandProfile"] = kWindowCommandProfile;
  out["requestId"] = packet.requestId;
  out["commandId"] = packet.commandId;
  out["expectedVersion"] = packet.expectedVersion;
  out["command"] = toJson(packet.command);
  return out;
}

PacketIds packetIdsAt(std::int64_t epochMilliseconds, std::uint64_t counter) {
  // Both ids share one suffix: time 1000 and counter 37 give "rs-11", so the pair is
  // "p4-req-rs-11" and "p4-cmd-rs-11".
  const std::string suffix = signedBase36(epochMilliseconds) + "-" + base36(counter);
  return {"p4-req-" + suffix, "p4-cmd-" + suffix};
}

PacketIds PacketIdCounter::next(std::int64_t epochMilliseconds) {
  // Increased before use, so the first pair carries 1.
  return packetIdsAt(epochMilliseconds, ++counter_);
}

PacketIds newPacketIds(std::int64_t epochMilliseconds) {
  // One counter serves all callers. Its increment is not synchronised, which is why calls must
  // stay on one thread.
  static PacketIdCounter clientCounter;
  return clientCounter.next(epochMilliseconds);
}

}  // namespace lumenfall::duel
