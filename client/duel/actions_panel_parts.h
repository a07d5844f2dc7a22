// Pieces the actions panel's presentations share: what each action may show and its parameter
// editors. Internal to the panel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/duel/actions_panel.h"
#include "client/duel/unit_labels.h"

namespace lumenfall::duel::panel {

// What a handler needs to send a packet, copied so that it stays valid after the render.
struct PacketSender {
  std::function<void(const CommandPacket&)> onPacket;
  std::function<PacketIds()> packetIds;
  ActionGate gate;
  std::int64_t expectedVersion = 0;
  std::optional<PendingChoice> choice;

  void send(const OfferedAction& action, const ActionSelection& selection) const;
};

// Everything one render of the panel reads, computed once.
struct PanelContext {
  const ActionsPanelInputs& in;
  const DuelProjection& projection;
  ActionGate gate;
  std::optional<std::string> gateText;
  const PendingChoice* choice = nullptr;
  UnitLabels labels;
  std::string timingLabel;
  std::shared_ptr<const PacketSender> sender;
};

std::optional<std::string> gateTextOf(const ActionGate& gate);
std::optional<std::string> blockingReason(const PanelContext& context, const OfferedAction& action);
std::optional<std::string> shownReason(const PanelContext& context, const OfferedAction& action);
std::string displayLabel(const PanelContext& context, const OfferedAction& action);

using SelectionChange = std::function<void(ActionSelection&)>;
// The parameter editor of the selected action; `change` edits the selection and asks for a render.
std::optional<ui::Node> parameterEditor(const PanelContext& context, const OfferedAction& action,
                                        const ActionSelection& selection,
                                        const std::function<void(SelectionChange)>& change);
std::string promptLabel(const PendingChoice& choice, std::size_t promptIndex);

}  // namespace lumenfall::duel::panel
