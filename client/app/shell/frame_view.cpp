/*
 * Wraps a page's content in the frame shared by the pages: a header with the way home, the title
 * and the status area, then the main element with the content. It keeps no state; each call reads
 * the controller afresh, and the buttons act by calling back into it. Their handlers hold the
 * controller by reference, so it must outlive the nodes.
 */
#include "client/app/settings/display_settings_view.h"
#include "client/app/shell/views.h"

namespace lumenfall::app {

using namespace ui;

namespace {

// Goes inside the main element ahead of the page's content, so the message stays in view whichever
// page is open.
std::optional<Node> exitAlert(const ApplicationController& controller) {
  if (!controller.exitAlert()) return std::nullopt;
  return el("div", {role("alert"), cls("alert")}, {text(*controller.exitAlert())});
}

// The content area carries the display settings for the styles to follow.
std::vector<Prop> pageContentProps(const ApplicationController& controller, const PageInfo& page) {
  // Keyed by page, so every page opens as a new element that takes the focus: after a navigation (the
  // match opening by itself included) a screen reader starts at the new content, not the page body.
  std::vector<Prop> props{ariaLabel(std::string(page.title)), cls("page-content"), key(std::string(page.key)),
                          attr("tabindex", "-1"), attr("data-autofocus", "")};
  for (auto& prop : displayStateProps(controller.displaySettings())) props.push_back(std::move(prop));
  return props;
}

}  // namespace

Node pageFrame(ApplicationController& controller, std::vector<Node> content) {
  const PageInfo& page = pageInfo(controller.activePage());
  // The way back is offered only where it leads somewhere new: in a match, the game table itself
  // and the home page go without it, and other pages get it.
  const bool showBackToMatch = controller.inMatch() && page.id != PageId::Home && page.id != PageId::GameTable;

  std::vector<Node> status;
  if (showBackToMatch) {
    status.push_back(el("button", {attr("type", "button"), cls("accent"), onClick([&controller](const Event&) {
                                     controller.navigate(PageId::GameTable);
                                   })},
                        {text("返回对局")}));
  }
  // Read once, so the style class and the wording below cannot disagree within one render.
  const bool connected = controller.connected();
  status.push_back(
      el("span",
         {role("status"), attr("aria-live", "polite"), cls(connected ? "connection online" : "connection offline")},
         {text(connected ? "已连接" : "未连接")}));
  // The title repeats the name, so it can be read in full even if the layout shortens the text.
  status.push_back(el("span", {cls("player-name"), title(controller.playerName())}, {text(controller.playerName())}));
  // Acts on the first click; this view puts no confirmation in between.
  status.push_back(el(
      "button", {attr("type", "button"), cls("secondary"), onClick([&controller](const Event&) { controller.exit(); })},
      {text("退出")}));

  std::vector<Node> main;
  appendIf(main, exitAlert(controller));
  for (auto& node : content) main.push_back(std::move(node));

  return el("div", {cls("frame"), attr("data-page", std::string(page.key))},
            {el("header", {cls("frame-header")},
                {el("button", {attr("type", "button"), cls("back"), onClick([&controller](const Event&) {
                                 // The button is also there on the home page, where it asks for
                                 // the page already open.
                                 controller.navigate(PageId::Home);
                               })},
                    {text("返回首页")}),
                 el("h1", {cls("frame-title")}, {text(std::string(page.title))}),
                 el("div", {cls("frame-status")}, std::move(status))}),
             el("main", pageContentProps(controller, page), std::move(main))});
}

}  // namespace lumenfall::app
