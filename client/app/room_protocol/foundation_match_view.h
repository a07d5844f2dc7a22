// The foundation match view: the status strip, both players' zones, the server's offered actions with
// target selection and submit, and the concede button beside them. The player's choices go back to
// the application shell through the callbacks; the view itself keeps nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/room/foundation_match_model.h"
#include "client/ui/node.h"

namespace lumenfall::app {

struct FoundationMatchInputs {
  const room::PlayableView* view = nullptr;  // required
  room::FoundationSelection selection;
  room::CardTitle title;
  // The address a card's picture is shown from, or none.
  std::function<std::optional<std::string>(std::string_view cardId)> imageAddress;
  room::ConcedeAllowance concede;
  // The display setting: conceding asks once more before it is sent.
  bool confirmConcede = true;
  bool concedeConfirmationOpen = false;
  // The room lists the opponent as not connected: they left the table (or lost their connection).
  bool opponentAway = false;

  std::function<void(room::FoundationSelection)> select;
  // Picks or drops one target key of the selected card, against the view current when it runs.
  std::function<void(const std::string& key)> toggleTarget;
  std::function<void()> submit;
  std::function<void()> concedeNow;
  std::function<void(bool)> setConcedeConfirmationOpen;
};

// The region "Lumenfall playable match" followed by the concede button and its confirmation.
ui::Node foundationMatchView(const FoundationMatchInputs& in);

}  // namespace lumenfall::app
