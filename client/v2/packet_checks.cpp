/*
 * Decides whether a JSON value is one of the packets the match store folds, and reads a command
 * receipt into a struct. The two envelope kinds share one shape test, and the receipt has its own.
 * Both the packet kind and the typed reader depend on the receipt test, so a value named a receipt
 * can also be read as one.
 */
#include "client/v2/packet_checks.h"

#include "client/core/json_access.h"

namespace lumenfall::v2 {
namespace {

using core::member;

constexpr std::size_t kReceiptTextBound = 256;

// The body key is part of the exact key list: for "event" the keys must be type, protocolVersion
// and event, so an extra or missing key fails.
bool isEnvelope(const Json& value, std::string_view type, std::string_view body) {
  const std::string_view keys[] = {"type", "protocolVersion", body};
  return core::hasExactKeys(value, core::KeyList(keys)) && core::textEquals(member(value, "type"), type) &&
         core::textEquals(member(value, "protocolVersion"), kProtocolVersion);
}

}  // namespace

bool isV2CommandReceipt(const Json& value) {
  if (!core::hasExactKeys(value, {"type", "protocolVersion", "commandId", "stateVersion", "eventSeq", "accepted",
                                  "duplicate", "rejection"})) {
    return false;
  }
  // The key must be present even when there is nothing to report: null passes here, while a
  // receipt without the key already failed above.
  const Json& rejection = member(value, "rejection");
  return core::textEquals(member(value, "type"), "command-receipt") &&
         core::textEquals(member(value, "protocolVersion"), kProtocolVersion) &&
         core::isBoundedText(member(value, "commandId"), kReceiptTextBound) &&
         core::isCount(member(value, "stateVersion")) && core::isCount(member(value, "eventSeq")) &&
         member(value, "accepted").is_boolean() && member(value, "duplicate").is_boolean() &&
         (rejection.is_null() || core::isBoundedText(rejection, kReceiptTextBound));
}

std::optional<V2CommandReceipt> readV2CommandReceipt(const Json& value) {
  // The check must come first: get<bool>() below throws on a value that is not a boolean, and the
  // check has proved both flags.
  if (!isV2CommandReceipt(value)) return std::nullopt;
  V2CommandReceipt receipt;
  receipt.commandId = core::textOf(member(value, "commandId"));
  receipt.stateVersion = core::countOf(member(value, "stateVersion"));
  receipt.eventSeq = core::countOf(member(value, "eventSeq"));
  receipt.accepted = member(value, "accepted").get<bool>();
  receipt.duplicate = member(value, "duplicate").get<bool>();
  const Json& rejection = member(value, "rejection");
  if (rejection.is_string()) receipt.rejection = std::string(core::textOf(rejection));
  return receipt;
}

std::optional<V2PacketKind> v2StorePacketKind(const Json& value) {
  if (isEnvelope(value, "projection", "projection")) return V2PacketKind::Projection;
  if (isEnvelope(value, "event", "event")) return V2PacketKind::Event;
  if (isV2CommandReceipt(value)) return V2PacketKind::CommandReceipt;
  return std::nullopt;
}

bool isV2StorePacket(const Json& value) {
  return v2StorePacketKind(value).has_value();
}

}  // namespace lumenfall::v2
