// The actions and choices panel of "lumenfall-duel-v3-actions-1" projections: lists the offered
// window actions, edits the selected one's parameters, says in words why it cannot be confirmed yet
// and hands a checked command packet on. Shown as a full panel or, in card mode, inside a popover.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/duel/command_builder.h"
#include "client/duel/duel_projection.h"
#include "client/ui/node.h"

namespace lumenfall::duel {

enum class PanelPresentation { Panel, Card };

struct ActionsPanelState {
  std::string selectionKey;
  ActionSelection selection;
};

struct ActionsPanelInputs {
  const DuelProjection* projection = nullptr;
  ConnectionStatus connectionStatus = ConnectionStatus::Disconnected;
  bool commandPending = false;
  std::function<void(const CommandPacket&)> onPacket;
  std::function<PacketIds()> packetIds;
  PanelPresentation presentation = PanelPresentation::Panel;
  // Restricts the list to these action ids when given.
  std::optional<std::vector<std::string>> actionIds;
  bool showPaymentSummary = true;
  // Title of a card id from the match catalogue.
  std::function<std::string(std::string_view cardId)> cardName;
};

// matchId|stateVersion|viewer or "-"|pending-choice key|"on" or "off".
std::string panelSelectionKey(const DuelProjection& projection, ConnectionStatus status);
// A new selection key empties the selection.
void syncActionsPanel(ActionsPanelState& state, const ActionsPanelInputs& in);
ActionGate panelGate(const DuelProjection& projection, ConnectionStatus status, bool commandPending);

ui::Node actionsPanel(const ActionsPanelInputs& in, ActionsPanelState& state, const std::function<void()>& changed);

// Option toggling of a prompt: a selected option is removed; otherwise with a maximum of 1 or less it
// replaces the selection; with the selection full the oldest is dropped and the new one appended.
std::vector<std::string> toggleChoiceOption(std::vector<std::string> selected, const std::string& optionId,
                                            std::int64_t maxSelections);
// The allocation input's text read as a base-10 integer from its leading digits; none removes the entry.
std::optional<double> allocationAmountFromText(std::string_view text);

}  // namespace lumenfall::duel
