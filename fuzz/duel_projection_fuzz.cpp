// Every duel reader on arbitrary input: projections of all four schemas, owner deck confirmations,
// commands under both profiles and command packets. An accepted projection is then driven through
// the command builders and the correspondence rule with commands taken from the same input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/core/value_checks.h"
#include "client/duel/command_builder.h"
#include "client/duel/command_correspondence.h"
#include "client/duel/duel_projection.h"
#include "client/duel/owner_deck_confirmation.h"
#include "client/duel/send_checks.h"

namespace {

using lumenfall::core::Json;
namespace duel = lumenfall::duel;

// Projections on the wire are a few hundred kilobytes at most; larger inputs only slow the search.
constexpr std::size_t kMaxInput = 1 << 18;

void exerciseBuilders(const duel::DuelProjection& projection, const Json& input) {
  const duel::PendingChoice* choice = duel::pendingChoiceOf(projection);
  duel::ActionSelection selection;
  if (choice != nullptr) {
    for (const duel::ChoicePrompt& prompt : choice->prompts) {
      if (!prompt.options.empty()) selection.choiceOptionIds[prompt.promptId] = {prompt.options.front().id};
    }
    double amount = 1;
    for (const duel::CombatTarget& target : choice->targets)
      selection.allocationAmounts[target.unitObjectId] = amount++;
  }
  const duel::ActionGate gate{duel::ConnectionStatus::Connected, false, true, false};
  const duel::SendState state{&projection, false};
  for (const duel::OfferedAction& action : projection.actions) {
    duel::ActionSelection forAction = selection;
    if (!action.selectableUnitUIDs.empty()) forAction.moveUnitUIDs = {action.selectableUnitUIDs.front()};
    if (!action.destinations.empty()) forAction.moveDestinationLocationId = action.destinations.front().locationId;
    (void)duel::selectionProblem(action, forAction, choice, gate);
    if (const auto packet = duel::commandPacketFor(action, forAction, choice, gate, projection.match.stateVersion,
                                                   {"p4-req-f-1", "p4-cmd-f-1"})) {
      (void)duel::packetSendRefusal(duel::toJson(*packet), state);
    }
    if (const auto command = duel::paymentCommandFor(action, action.selectableUIDs)) {
      (void)duel::commandSendRefusal(duel::toJson(*command), state);
    }
  }
  if (input.is_object() && input.contains("command")) {
    (void)duel::commandSendRefusal(input["command"], state);
    (void)duel::packetSendRefusal(input["command"], state);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const Json value = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (value.is_discarded()) return 0;

  for (const std::string_view schema : duel::kProjectionSchemaIds) (void)duel::checkDuelProjection(value, schema);
  if (const auto projection = duel::readDuelProjection(value)) exerciseBuilders(*projection, value);

  (void)duel::readOwnerDeckConfirmation(value);
  (void)duel::readDuelCommand(value, duel::CommandProfile::PaymentOnly);
  if (const auto command = duel::readDuelCommand(value, duel::CommandProfile::V3Actions1)) {
    (void)duel::toJson(*command);
  }
  if (const auto packet = duel::readCommandPacket(value)) (void)duel::toJson(*packet);
  return 0;
}
