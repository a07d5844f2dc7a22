/*
 * Chooses what fills the window for the controller's active page. The home page is drawn on its
 * own; other pages get their content from pageContent and are wrapped in the shared frame. The
 * views read the controller and hand their actions back to it, so nothing is stored here.
 */
#include "client/app/decks/deck_builder_view.h"
#include "client/app/diagnostics/issue_report_view.h"
#include "client/app/shell/views.h"

namespace lumenfall::app {

using namespace ui;

namespace {

constexpr std::string_view kUseV2RoomLabel = "使用协议 v2 独立房间";
constexpr std::string_view kBackToRoomProtocolLabel = "切换回旧房间界面";

Node roomPage(ApplicationController& controller) {
  // The label names the interface a click leads to, not the one in use: with v2 chosen the button
  // offers the way back.
  const bool v2 = controller.protocolV2Chosen();
  return el("div", {cls("room-page")},
            {el("div", {cls("page-toolbar")},
                {el("button", {attr("type", "button"), cls("secondary"), onClick([&controller](const Event&) {
                                 controller.toggleMatchInterface();
                               })},
                    {text(std::string(v2 ? kBackToRoomProtocolLabel : kUseV2RoomLabel))})}),
             roomPageContent(controller)});
}

std::vector<Node> pageContent(ApplicationController& controller) {
  switch (controller.activePage()) {
    case PageId::Room:
      // Returned as a list because the frame takes any number of nodes, including none.
      return {roomPage(controller)};
    case PageId::DeckBuilder:
      return {deckBuilderView(controller.deckBuilder())};
    case PageId::Profile:
      return {profilePage(controller)};
    case PageId::Replays:
      return {replayPageView(controller.replays(), legacyReplayTable(controller))};
    case PageId::Settings:
      return {settingsPageContent(controller)};
    case PageId::GameTable:
      return {gameTableContent(controller)};
    case PageId::IssueReport:
      // The report page is given a way to ask for a redraw, since it receives no controller.
      return {issueReportView(controller.issueReport(), controller.issueReportContext(),
                              [&controller] { controller.rerender(); })};
    default:
      // Pages still to come show their frame and title only.
      return {};
  }
}

}  // namespace

Node appView(ApplicationController& controller) {
  // Home is handled before pageContent, which has no case for it and would return an empty list.
  if (controller.activePage() == PageId::Home) return homePage(controller);
  return pageFrame(controller, pageContent(controller));
}

}  // namespace lumenfall::app
