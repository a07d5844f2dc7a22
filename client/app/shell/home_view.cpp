/*
 * Builds the home page as a node tree: a sidebar with the player's identity, connection state and
 * deck count beside a menu made from kHomeEntries. State is read from the controller on each
 * render and nothing is kept here. Clicks go back to the controller as navigate or exit calls. The
 * handlers hold the controller by reference, so it must outlive the returned tree.
 */
#include "client/app/shell/views.h"

namespace lumenfall::app {

using namespace ui;

namespace {

Node sidebar(ApplicationController& controller) {
  const bool connected = controller.connected();
  const auto room = controller.currentRoom();
  const std::string roomText = room ? *room : "未加入房间";

  std::vector<Node> children{
      el("div", {cls("identity")},
         {avatarPictogram(controller.profile().avatar),
          el("span", {cls("player-name"), title(controller.playerName())}, {text(controller.playerName())})}),
      el("p",
         {role("status"), attr("aria-live", "polite"), cls(connected ? "connection online" : "connection offline")},
         {text(connected ? "已连接服务器" : "未连接服务器")}),
      el("dl", {cls("facts")},
         {el("div", {}, {el("dt", {}, {text("当前房间")}), el("dd", {title(roomText)}, {text(roomText)})}),
          el("div", {},
             {el("dt", {}, {text("卡组数量")}), el("dd", {}, {text(std::to_string(controller.deckCount()))})})}),
  };
  // The way back to a running match appears only while one is in progress, so the table can be
  // left for the home page and found again.
  if (controller.inMatch()) {
    children.push_back(el("button", {attr("type", "button"), cls("accent"), onClick([&controller](const Event&) {
                                       controller.navigate(PageId::GameTable);
                                     })},
                          {text("继续对局")}));
  }
  return el("aside", {ariaLabel("玩家与连接状态"), cls("home-sidebar")}, std::move(children));
}

// The click handler captures `entry` by reference and runs long after this call returns. That
// works because kHomeEntries has static storage; an entry built on the stack would dangle.
Node entryButton(ApplicationController& controller, const HomeEntry& entry) {
  const std::string_view detail = entry.disabled ? entry.disabledReason : entry.description;
  // The id links the button's aria-describedby to the detail span below, so entry ids must be
  // unique: "room" gives "home-entry-room-detail".
  const std::string detailId = "home-entry-" + std::string(entry.id) + "-detail";
  return el("li", {key(std::string(entry.id))},
            {el("button",
                {attr("type", "button"), cls("home-entry"), attr("data-entry", std::string(entry.id)),
                 ariaLabel(std::string(entry.label)), attr("aria-describedby", detailId), disabled(entry.disabled),
                 when(entry.disabled, title(std::string(detail))), onClick([&controller, &entry](const Event&) {
                   // The kind decides before the target is looked at: the exit entry also carries
                   // PageId::Home, which is never navigated to.
                   if (entry.kind == HomeEntry::Kind::Exit) {
                     controller.exit();
                   } else {
                     controller.navigate(entry.target);
                   }
                 })},
                {el("span", {cls("entry-label")}, {text(std::string(entry.label))}),
                 el("span", {cls("entry-description"), id(detailId)}, {text(std::string(detail))})})});
}

}  // namespace

Node homePage(ApplicationController& controller) {
  std::vector<Node> entries;
  for (const auto& entry : kHomeEntries) entries.push_back(entryButton(controller, entry));

  std::vector<Node> main;
  if (controller.exitAlert()) main.push_back(el("div", {role("alert"), cls("alert")}, {text(*controller.exitAlert())}));
  main.push_back(el("h1", {cls("product-title")}, {text("Lumenfall")}));
  main.push_back(el("p", {cls("product-line")}, {text("选择下方入口开始你的对局体验")}));
  main.push_back(el("nav", {ariaLabel("首页菜单")}, {el("ul", {cls("home-menu")}, std::move(entries))}));

  return el("div", {cls("home"), attr("data-page", "home")},
            {sidebar(controller), el("main", {ariaLabel("首页"), cls("home-main")}, std::move(main))});
}

}  // namespace lumenfall::app
