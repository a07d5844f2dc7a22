/*
 * Draws the deck the player is about to bring into a room, together with the controls for
 * choosing, saving and loading decks. The panel holds no state: it reads the library, the working
 * deck and the room gate, and reports actions through CurrentDeckPanelEvents. The selected library
 * entry decides the name shown and whether updating and deleting are possible, while the card
 * counts come from the working deck passed separately. The gate supplies the state pill, the
 * permission to switch and the reason when switching is blocked.
 */
#include "client/app/room_protocol/current_deck_panel.h"

#include <algorithm>
#include <vector>

#include "client/cards/starter_decks.h"

namespace lumenfall::app {

using namespace ui;

namespace {

constexpr std::string_view kDraftOptionValue = "";

// Null both when nothing is selected and when the selected id is no longer in the library; the
// panel then shows the unnamed draft in either case. The pointer refers into the library's own
// list, so it is good only while that list is unchanged.
const cards::DeckLibraryEntry* selectedEntry(const cards::DeckLibraryPanel& library) {
  if (!library.selectedDeckId) return nullptr;
  const auto& decks = library.library.decks;
  const auto it = std::find_if(decks.begin(), decks.end(), [&](const cards::DeckLibraryEntry& entry) {
    return entry.id == *library.selectedDeckId;
  });
  return it == decks.end() ? nullptr : &*it;
}

// Gives the panel's buttons a common form. `hover` adds a tooltip, used here to say why a button
// is disabled.
Node button(std::string label, std::function<void()> action, bool enabled, std::string classes,
            std::optional<std::string> hover = std::nullopt) {
  std::vector<Prop> props{attr("type", "button"), cls(std::move(classes)), disabled(!enabled),
                          onClick([action = std::move(action)](const Event&) { action(); })};
  if (hover) props.push_back(title(*hover));
  return el("button", std::move(props), {text(std::move(label))});
}

}  // namespace

// Zones without cards are left out of the line: a total of 52 made of 40, 0 and 12 gives "52 张"
// followed by the first and third zones. A deck with no cards returns the hint to start building
// instead.
std::string currentDeckSummary(const cards::Deck& deck) {
  const std::int64_t total = cards::deckTotal(deck);
  if (total <= 0) return "暂无卡牌 · 打开卡组编辑即可开始搭建";
  std::string line = std::to_string(total) + " 张";
  for (const auto& [zone, count] : cards::zoneCounts(deck)) {
    if (count <= 0) continue;
    line += " · " + std::string(cards::deckZoneLabel(zone)) + " " + std::to_string(count);
  }
  return line;
}

Node currentDeckPanel(const cards::DeckLibraryPanel& library, const cards::Deck& currentDeck,
                      const room::RoomGate& gate, const StarterDeckOffer& starter,
                      const CurrentDeckPanelEvents& events) {
  // Looked up once so that the name, the select's value and the two buttons that need a selection
  // agree with one another.
  const cards::DeckLibraryEntry* selected = selectedEntry(library);
  const std::string deckName = selected ? selected->name : std::string(cards::kUnnamedDraftName);
  const bool hasSelection = selected != nullptr;

  std::vector<Node> options;
  options.push_back(el("option", {attr("value", std::string(kDraftOptionValue))}, {text("当前草稿（未命名）")}));
  for (const auto& entry : library.library.decks) {
    options.push_back(el("option", {attr("value", entry.id)}, {text(entry.name)}));
  }

  std::vector<Node> children;
  children.push_back(
      el("div", {cls("panel-head")},
         {el("h3", {id("current-deck-title")}, {text("当前卡组")}),
          el("span", {cls("state-pill"), attr("data-state", std::string(room::deckStateKindName(gate.deckState.kind)))},
             {text(std::string(gate.deckState.label))})}));
  children.push_back(el("p", {cls("deck-main-line")},
                        {el("strong", {}, {text(deckName)}), el("br"), text(currentDeckSummary(currentDeck))}));
  children.push_back(el("div", {cls("deck-controls")},
                        {el("label", {attr("for", "current-deck-select")}, {text("选择卡组")}),
                         el("select",
                            {id("current-deck-select"), ariaLabel("选择要使用的卡组"), disabled(!gate.canSelectDeck),
                             value(selected ? selected->id : std::string(kDraftOptionValue)),
                             onChange([select = events.selectDeck](const Event& event) {
                               // The select reports plain text, so an empty value is turned into
                               // "no deck" and any other value is passed on as the library id.
                               if (event.value.empty()) {
                                 select(std::nullopt);
                               } else {
                                 select(event.value);
                               }
                             })},
                            std::move(options)),
                         button("去编辑卡组", events.editDeck, true, "secondary")}));
  // A new player can take part without building anything: each starter deck goes into the working deck
  // with one press, resolved to the printings of the catalogue this client has loaded.
  std::vector<Node> starterControls{el("span", {cls("fact-label")}, {text("预组")})};
  for (const auto& deck : cards::starterDecks()) {
    // Copied into a std::string because the click handler keeps it after this loop has ended.
    const std::string id(deck.id);
    // One optional serves two purposes: its presence disables the starter buttons, and its text
    // becomes their tooltip.
    starterControls.push_back(button(
        "载入预组 " + id, [load = events.loadStarterDeck, id] { load(id); }, !starter.blockedReason, "secondary",
        starter.blockedReason));
  }
  children.push_back(el("div", {cls("deck-controls starter-decks"), role("group"), ariaLabel("预组卡组")},
                        std::move(starterControls)));
  // The gate's reason takes the place of the general hint, so a disabled select is explained right
  // below it.
  children.push_back(el("p", {cls("hint")},
                        {text(gate.selectBlockedReason ? std::string(*gate.selectBlockedReason)
                                                       : "创建或加入房间都会使用这副卡组；进入等待区后仍可切换。")}));
  children.push_back(
      el("p", {cls("hint")},
         {text("本地卡组以草稿形式保存，未在服务端校验前不代表构筑合法；房间内的“已提交”以服务端结果为准。")}));
  // The name field shows library.nameField and sends edits out through draftNameChanged. Saving
  // under a name needs no selection, whereas updating and deleting act on the selected entry and
  // stay disabled without one.
  children.push_back(
      el("div", {cls("deck-save-row")},
         {el("label", {attr("for", "current-deck-name")}, {text("卡组名称")}),
          el("input", {id("current-deck-name"), ariaLabel("卡组名称"), attr("type", "text"), attr("maxlength", "40"),
                       attr("spellcheck", "false"), value(library.nameField),
                       onInput([changed = events.draftNameChanged](const Event& event) { changed(event.value); })}),
          button("保存为命名卡组", events.saveAsNamed, true, "primary"),
          button("更新所选卡组", events.updateSelected, hasSelection, "secondary",
                 hasSelection ? std::nullopt : std::optional<std::string>("请先选择一个已保存的卡组")),
          button("删除所选", events.deleteSelected, hasSelection, "secondary")}));
  // The two lines are independent: a deck that must be submitted again and a library notice can
  // both be shown at once.
  if (gate.needsResubmit) children.push_back(el("p", {role("status")}, {text("卡组已变更，请重新提交。")}));
  if (library.notice) children.push_back(el("p", {role("status"), cls("notice")}, {text(*library.notice)}));
  return el("section", {cls("current-deck-panel"), ariaLabel("当前卡组")}, std::move(children));
}

}  // namespace lumenfall::app
