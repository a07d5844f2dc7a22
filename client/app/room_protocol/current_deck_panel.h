// The lobby's "当前卡组" panel: which deck the room will receive, its size per zone, its submission
// state, and the library actions. Whether switching is allowed is the room gate's decision; the panel
// only shows it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/cards/deck.h"
#include "client/cards/deck_library_actions.h"
#include "client/room/room_gate.h"
#include "client/ui/node.h"

namespace lumenfall::app {

struct CurrentDeckPanelEvents {
  std::function<void(std::optional<std::string>)> selectDeck;  // none: the unnamed draft
  std::function<void()> saveAsNamed;
  std::function<void()> updateSelected;
  std::function<void()> deleteSelected;
  std::function<void()> editDeck;
  std::function<void(std::string)> draftNameChanged;
  // Resolves the built-in starter deck of this id against the loaded catalogue into the working deck.
  std::function<void(std::string)> loadStarterDeck;
};

// Why the starter decks cannot be loaded now; none when they can.
struct StarterDeckOffer {
  std::optional<std::string> blockedReason;
};

// "{total} 张 · {label} {count} · ..." or the empty-deck line.
std::string currentDeckSummary(const cards::Deck& deck);

ui::Node currentDeckPanel(const cards::DeckLibraryPanel& library, const cards::Deck& currentDeck,
                          const room::RoomGate& gate, const StarterDeckOffer& starter,
                          const CurrentDeckPanelEvents& events);

}  // namespace lumenfall::app
