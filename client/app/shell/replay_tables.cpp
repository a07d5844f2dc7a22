// The duel table of a legacy replay frame: the same table a player used in the match, given the
// recorded projection and no way to send anything. Cards resolve through the catalogue of the recorded
// match, loaded by the shell's replay catalogue.
#include "client/app/settings/display_settings.h"
#include "client/app/shell/duel_match_page.h"
#include "client/app/shell/views.h"
#include "client/duel/duel_projection.h"

namespace lumenfall::app {

using namespace ui;

std::optional<Node> legacyReplayTable(ApplicationController& controller) {
  const v2::ReplayRecording* recording = controller.replays().selectedRecording();
  if (!recording || recording->isV2()) return std::nullopt;
  const core::Json* frame = recording->frameAt(controller.replays().currentIndex());
  if (!frame) return std::nullopt;
  // Every stored frame passed the projection check when it was kept; one that no longer reads (a newer
  // reader, a damaged store) shows the timeline without a table rather than a half-drawn one.
  std::optional<duel::DuelProjection> projection = duel::readDuelProjection(*frame);
  if (!projection) return std::nullopt;

  cards::MatchCatalogLoader& catalog = controller.replayCatalog();
  duel::DuelTableInputs in;
  in.projection = &*projection;
  in.replay = true;
  // Playback is read-only by construction: both routes refuse.
  in.sendCommand = [](const duel::DuelCommand&) { return false; };
  in.sendPacket = [](const duel::CommandPacket&) { return false; };
  in.cards = catalogueResolvers(catalog);
  const DisplaySettings& display = controller.displaySettings();
  in.display.cardScale = std::string(cardScaleName(display.cardScale));
  in.display.showCardNames = display.showCardNames;
  in.display.reducedMotion = display.reducedMotion;
  in.nowMs = [&controller] { return controller.nowMs(); };
  // The table's state (preview, tabs) is the replay's own, so watching never disturbs a live match.
  return duel::duelTable(in, controller.replayTable(), [&controller] { controller.rerender(); });
}

// The button that keeps the match on screen as a replay; disabled until there is something to keep.
Node saveReplayButton(ApplicationController& controller) {
  const bool can = controller.canSaveCurrentReplay();
  return el("button", {attr("type", "button"), cls("secondary"), disabled(!can), onClick([&controller](const Event&) {
                         controller.saveCurrentReplay();
                       })},
            {text("保存回放")});
}

}  // namespace lumenfall::app
