// The duel table: the match screen for a duel projection, laid out as a physical table seen from the
// viewer's seat, with the sidebar holding the timing hint, the controls, the resource pool, the action
// area and the chat and log. It never changes game state itself: it offers the projection's actions
// and hands chosen commands to the session through its two send routes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/duel/actions_panel.h"
#include "client/duel/card_interaction.h"
#include "client/duel/command_builder.h"
#include "client/duel/duel_projection.h"
#include "client/ui/node.h"

namespace lumenfall::duel {

// What the match catalogue knows about a card id.
struct CardResolvers {
  // The card's title; the id itself when the catalogue does not know it.
  std::function<std::string(std::string_view cardId)> title;
  std::function<std::optional<std::string>(std::string_view cardId)> image;
  // Catalogue domain names ("Ember", ...); empty when unknown.
  std::function<std::vector<std::string>(std::string_view cardId)> domains;
  // Changes whenever the three may answer differently; 0 when unknown, and then nothing they drew is
  // reused between renders.
  std::uint64_t revision = 0;
};

// The display settings as far as the table follows them.
struct TableDisplay {
  std::string cardScale = "medium";  // "small", "medium", "large"
  bool showCardNames = true;
  bool reducedMotion = false;
};

struct DuelTableInputs {
  const DuelProjection* projection = nullptr;
  ConnectionStatus connectionStatus = ConnectionStatus::Disconnected;
  bool commandPending = false;
  // Payment commands, and window commands when there is no packet route. Answers whether it went out.
  std::function<bool(const DuelCommand&)> sendCommand;
  // Optional packet route for window commands.
  std::function<bool(const CommandPacket&)> sendPacket;
  CardResolvers cards;
  std::optional<ui::Node> activityLog;
  std::optional<ui::Node> chat;
  std::optional<ui::Node> controls;
  bool replay = false;
  TableDisplay display;
  // Milliseconds since 1970, for the ids of the packets the table builds.
  std::function<std::int64_t()> nowMs;
  // The optional panels: without them the table shows no pool, no timing hint, no popover.
  bool withResourcePool = true;
  bool withTimingHint = true;
  bool withCardInteraction = true;
};

// What the table keeps between renders.
struct DuelTableState {
  // Mulligan marks, tied to the scene key.
  std::string marksSceneKey;
  std::vector<std::string> mulliganMarks;
  // Previewed card, tied to the preview key.
  std::string previewKey;
  std::optional<std::string> previewCardId;
  bool chatTabShown = true;  // false: the log tab
  ActionsPanelState actionsPanel;
  CardInteractionState interaction;
};

// The scene key: a new one means a new state on screen.
std::string sceneKey(const DuelProjection& projection);
std::string previewKey(const DuelProjection& projection);
// The first read-only text that applies, or none.
std::optional<std::string_view> tableReadOnlyText(const DuelProjection& projection, ConnectionStatus status,
                                                  bool commandPending, bool replay);

// Brings the state in line with the projection (clears marks, preview, popover and drag that belong
// to an older scene). Call before every render.
void syncTableState(DuelTableState& state, const DuelTableInputs& in);

// The table region "对局桌面". `changed` asks for a new render after a handler changed the state.
ui::Node duelTable(const DuelTableInputs& in, DuelTableState& state, const std::function<void()>& changed);

}  // namespace lumenfall::duel
