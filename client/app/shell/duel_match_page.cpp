/*
 * Builds the match screen from the controller's match catalogue, room session and display
 * settings. Notices about the catalogue and the last error come first, and without a duel
 * projection they are all the page holds. With one, everything the table needs is gathered into a
 * single input object, and what the player does there goes back through the controller's submit
 * functions. The handlers and callbacks hold the controller or the catalogue by reference, so both
 * must outlive the nodes built here.
 */
#include "client/app/shell/duel_match_page.h"

#include "client/app/room_protocol/room_session_holder.h"
#include "client/app/settings/display_settings.h"

namespace lumenfall::app {

using namespace ui;

namespace {

// A status without a case of its own is shown as disconnected, so a value added to the room enum
// later lands there without a compile error.
duel::ConnectionStatus tableStatus(room::ConnectionStatus status) {
  switch (status) {
    case room::ConnectionStatus::Connected:
      return duel::ConnectionStatus::Connected;
    case room::ConnectionStatus::Connecting:
      return duel::ConnectionStatus::Connecting;
    case room::ConnectionStatus::Reconnecting:
      return duel::ConnectionStatus::Reconnecting;
    default:
      return duel::ConnectionStatus::Disconnected;
  }
}

// Gives nothing unless the catalogue is loading or has failed. Neither state holds back the table:
// it is still drawn below the notice, with card ids standing in for titles that cannot be
// resolved.
std::optional<Node> catalogueState(ApplicationController& controller) {
  const cards::MatchCatalogState state = controller.matchCatalog().state();
  if (state.status == cards::CatalogLoadStatus::Loading) {
    return el("section", {cls("duel-catalog-state"), ariaLabel("对局卡牌目录")},
              {el("p", {role("status")}, {text(std::string(kDuelCatalogLoading))})});
  }
  if (state.status == cards::CatalogLoadStatus::Error) {
    return el("section", {cls("duel-catalog-state"), ariaLabel("对局卡牌目录")},
              {el("p", {role("alert")}, {text(state.error.value_or(std::string(kDuelCatalogFailed)))}),
               el("button", {attr("type", "button"), cls("secondary"), onClick([&controller](const Event&) {
                               // The render that follows makes the page read the loader's state
                               // again after the retry has been asked for.
                               controller.matchCatalog().retry();
                               controller.rerender();
                             })},
                  {text("重试")})});
  }
  return std::nullopt;
}

std::optional<Node> matchError(ApplicationController& controller) {
  const auto& error = controller.sessionHolder().lastError();
  if (!error) return std::nullopt;
  return el("section", {cls("duel-match-error"), ariaLabel("对局操作提示")},
            {el("p", {role("alert")}, {text(*error)}),
             el("button", {attr("type", "button"), ariaLabel("关闭对局提示"), onClick([&controller](const Event&) {
                             controller.clearRoomError();
                           })},
                {text("关闭")})});
}

}  // namespace

// Each lookup asks the catalogue when it is called, so cards that arrive later are found without
// new resolvers. The revision is different: it is read once here, so the resolvers must be built
// again for each render to carry the current key.
duel::CardResolvers catalogueResolvers(cards::MatchCatalogLoader& catalog) {
  duel::CardResolvers resolvers;
  resolvers.title = [&catalog](std::string_view cardId) {
    const auto card = catalog.resolveCard(cardId);
    return card ? card->title : std::string(cardId);
  };
  // An empty result means either an unknown card or a known card without an image; the caller
  // cannot tell which.
  resolvers.image = [&catalog](std::string_view cardId) -> std::optional<std::string> {
    const auto card = catalog.resolveCard(cardId);
    return card ? card->imageUrl : std::nullopt;
  };
  resolvers.domains = [&catalog](std::string_view cardId) {
    const auto card = catalog.resolveCard(cardId);
    return card ? card->domains : std::vector<std::string>{};
  };
  resolvers.revision = catalog.resolutionKey();
  return resolvers;
}

Node duelMatchContent(ApplicationController& controller, Node controls, std::optional<Node> chat) {
  auto& holder = controller.sessionHolder();
  auto& session = holder.session();
  const auto& projection = session.state().duelProjection;
  std::vector<Node> children;
  appendIf(children, catalogueState(controller));
  appendIf(children, matchError(controller));
  // The controls and chat passed in are dropped on this path, so a caller that needs them without
  // a projection must place them itself.
  if (!projection) return el("div", {cls("duel-page")}, std::move(children));

  cards::MatchCatalogLoader& catalog = controller.matchCatalog();
  duel::DuelTableInputs in;
  // Points into the session's own state instead of copying it, so it is good only while that
  // projection stays in place.
  in.projection = &*projection;
  in.connectionStatus = tableStatus(session.connectionStatus());
  in.commandPending = holder.commandPending();
  in.sendCommand = [&controller](const duel::DuelCommand& command) {
    return controller.submitDuelCommand(duel::toJson(command));
  };
  in.sendPacket = [&controller](const duel::CommandPacket& packet) {
    return controller.submitDuelPacket(duel::toJson(packet));
  };
  in.cards = catalogueResolvers(catalog);
  in.chat = std::move(chat);
  in.controls = std::move(controls);
  const DisplaySettings& display = controller.displaySettings();
  in.display.cardScale = std::string(cardScaleName(display.cardScale));
  in.display.showCardNames = display.showCardNames;
  in.display.reducedMotion = display.reducedMotion;
  in.nowMs = [&controller] { return controller.nowMs(); };
  // The table's state lives in the controller and so survives from one render to the next, while
  // the inputs are made anew each time. The last argument lets the table ask for a render when
  // only its own state has changed.
  children.push_back(duel::duelTable(in, controller.duelTable(), [&controller] { controller.rerender(); }));
  return el("div", {cls("duel-page")}, std::move(children));
}

}  // namespace lumenfall::app
