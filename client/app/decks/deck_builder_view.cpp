/*
 * Turns the state of a DeckBuilderPage into the node tree of the deck builder. The helpers each
 * build one section from the page's getters, and their event handlers call the page's operations,
 * whose change notification lets the owner render again. No state is kept here, so what a control
 * shows comes from the page on each render. The handlers hold the page by reference, so the page
 * must outlive the tree.
 */
#include "client/app/decks/deck_builder_view.h"

#include "client/cards/deck_library.h"

namespace lumenfall::app {

using namespace ui;

namespace {

// The load button's tooltip when no room rule forbids changing the deck.
constexpr std::string_view kLoadIntoDraft = "载入到当前草稿";

Node summary(const DeckBuilderPage& page) {
  const cards::Deck& deck = page.deckService().deck();
  // The total covers the whole deck, while the zone named after it is just the one being edited.
  const std::string line = "卡组总计 " + std::to_string(cards::deckTotal(deck)) + " 张 · 当前区域：" +
                           std::string(cards::deckZoneLabel(page.activeZone()));
  return el("section", {cls("deck-summary"), ariaLabel("卡组状态")},
            {el("h2", {}, {text("我的卡组")}), el("p", {cls("deck-summary-line")}, {text(line)})});
}

Node serverForm(DeckBuilderPage& page) {
  // Handling the form's submit event covers both the button and the Enter key. The button reads
  // "retry", but it also applies an edited address, because submitServer() does both. Each
  // keystroke is stored in the page and comes back as the field's value on the next render.
  return el("form",
            {cls("deck-server-form"), ariaLabel("仓库服务"), onSubmit([&page](const Event&) { page.submitServer(); })},
            {el("label", {attr("for", "deck-catalog-server")}, {text("仓库服务地址")}),
             el("input", {id("deck-catalog-server"), attr("type", "url"), ariaLabel("仓库服务地址"),
                          attr("autocomplete", "off"), attr("spellcheck", "false"), value(page.serverField()),
                          onInput([&page](const Event& event) { page.editServerField(event.value); })}),
             el("button", {attr("type", "submit")}, {text("重试")})});
}

Node validateButton(DeckBuilderPage& page) {
  // The button is greyed out until the catalogue is ready and while a validation is pending;
  // validate() makes the same test itself.
  return el("div", {cls("deck-validate")},
            {el("button",
                {attr("type", "button"), cls("accent"), disabled(!page.canValidate()),
                 onClick([&page](const Event&) { page.validate(); })},
                {text("校验卡组")})});
}

Node libraryRow(DeckBuilderPage& page, const cards::DeckLibraryEntry& entry, bool selected,
                const std::optional<std::string>& forbiddenReason) {
  const std::string count = std::to_string(cards::deckTotal(entry.deck)) + " 张";
  // The handler keeps a copy of the id, since the entry is a reference into a library that may
  // have been replaced before the click.
  const std::string deckId = entry.id;
  // The entry's id as key lets a row keep its element when others are added or removed. If the
  // room forbids changes, the button is disabled and its tooltip gives the reason.
  return el("li",
            {key(entry.id), cls(selected ? "deck-library-row selected" : "deck-library-row"),
             when(selected, attr("aria-current", "true"))},
            {el("span", {cls("deck-library-name")}, {text(entry.name)}),
             el("span", {cls("deck-library-count")}, {text(count)}),
             el("button",
                {attr("type", "button"), cls("secondary"), ariaLabel("载入 " + entry.name),
                 title(forbiddenReason.value_or(std::string(kLoadIntoDraft))), disabled(forbiddenReason.has_value()),
                 onClick([&page, deckId](const Event&) { page.loadLibraryDeck(deckId); })},
                {text("载入")})});
}

Node libraryPanel(DeckBuilderPage& page) {
  const cards::DeckLibraryPanel& library = page.library();
  // Updating and deleting act on the selected entry, so both buttons are disabled without one.
  // Saving under a name needs no selection.
  const bool hasSelection = library.selectedDeckId.has_value();
  // The field's limit of 40 characters stops typing early; editDeckName() shortens the text as
  // well, so the page does not depend on the browser for it.
  std::vector<Node> children{
      el("h2", {}, {text("卡组库")}), el("p", {cls("hint")}, {text("把当前草稿保存为命名卡组，之后可在房间页选用。")}),
      el("label", {attr("for", "deck-library-name")}, {text("卡组名称")}),
      el("input", {id("deck-library-name"), attr("type", "text"), ariaLabel("卡组名称"), attr("maxlength", "40"),
                   value(library.nameField), onInput([&page](const Event& event) { page.editDeckName(event.value); })}),
      el("div", {cls("deck-library-actions")},
         {el("button", {attr("type", "button"), onClick([&page](const Event&) { page.saveAsNamed(); })},
             {text("保存为命名卡组")}),
          el("button",
             {attr("type", "button"), cls("secondary"), disabled(!hasSelection),
              onClick([&page](const Event&) { page.updateSelected(); })},
             {text("更新所选卡组")}),
          el("button", {attr("type", "button"), cls("danger"), disabled(!hasSelection), onClick([&page](const Event&) {
                          page.deleteSelected();
                        })},
             {text("删除所选")})})};
  if (library.library.decks.empty()) {
    children.push_back(el("p", {cls("hint")}, {text("还没有保存的卡组。填写名称后点“保存为命名卡组”。")}));
  } else {
    // The gate is asked once for the whole list, so the rows agree on whether loading is allowed
    // and why not.
    const auto forbidden = page.deckChangeGate().forbiddenReason;
    std::vector<Node> rows;
    for (const cards::DeckLibraryEntry& entry : library.library.decks) {
      // With nothing selected the optional equals no id, so no row is highlighted.
      rows.push_back(libraryRow(page, entry, library.selectedDeckId == entry.id, forbidden));
    }
    children.push_back(el("ul", {cls("deck-library-list"), ariaLabel("已保存的卡组")}, std::move(rows)));
  }
  // The text is left by library operations and imports, for example after a deck was stored. The
  // status role lets screen readers announce it without moving the focus.
  if (library.notice) {
    children.push_back(el("p", {role("status"), cls("deck-library-notice")}, {text(*library.notice)}));
  }
  return el("section", {cls("deck-library"), ariaLabel("卡组库")}, std::move(children));
}

Node zoneTabs(DeckBuilderPage& page) {
  std::vector<Node> tabs;
  for (const cards::DeckZone zone : cards::kDeckZones) {
    // The tabs are a group of toggle buttons, and aria-pressed tells which zone is active without
    // relying on the style. Pressing the active one has no effect, because selectZone() returns
    // early.
    const bool active = zone == page.activeZone();
    tabs.push_back(el("button",
                      {attr("type", "button"), cls(active ? "zone-tab active" : "zone-tab"),
                       attr("aria-pressed", active ? "true" : "false"),
                       onClick([&page, zone](const Event&) { page.selectZone(zone); })},
                      {text(std::string(cards::deckZoneLabel(zone)))}));
  }
  return el("div", {cls("zone-tabs"), role("group"), ariaLabel("卡组区域")}, std::move(tabs));
}

Node catalogState(DeckBuilderPage& page) {
  const cards::DeckService& service = page.deckService();
  // Zones and search are offered only once there is a catalogue to search. The button in the error
  // case calls retryCatalog(), which repeats the request without applying the text in the server
  // field.
  switch (service.catalogStatus()) {
    case cards::CatalogStatus::Loading:
      return el("p", {role("status"), cls("catalog-state")}, {text("正在加载官方仓库...")});
    case cards::CatalogStatus::Error:
      return el("div", {cls("catalog-state error")},
                {el("p", {role("alert")}, {text(service.catalogError().value_or(""))}),
                 el("button", {attr("type", "button"), onClick([&page](const Event&) { page.retryCatalog(); })},
                    {text("重试")})});
    case cards::CatalogStatus::Ready:
      break;
  }
  return el("div", {cls("catalog-ready")}, {zoneTabs(page), deckSearchPanel(page)});
}

std::optional<Node> validationResult(const DeckBuilderPage& page) {
  const cards::DeckService& service = page.deckService();
  // A request that failed is not the same as a deck that was judged invalid. The failure is looked
  // at first, so an earlier verdict is not shown next to the error.
  const bool failed = service.validationStatus() == cards::ValidationStatus::Error;
  // Nothing to report yet, so the caller adds no section. Past this point there is either a
  // failure or a verdict, which makes the dereferences below valid.
  if (!failed && !service.validation()) return std::nullopt;
  std::vector<Node> children;
  if (failed) {
    children.push_back(el("p", {role("alert")}, {text(service.validationError().value_or(""))}));
  } else if (service.validation()->valid) {
    children.push_back(el("p", {cls("validation-ok")}, {text("服务端校验通过。")}));
  } else {
    std::vector<Node> items;
    // An issue without a text message still gets an item, though an empty one, so the list has as
    // many items as there are issues.
    const auto addMessages = [&items](const std::vector<core::Json>& issues) {
      for (const core::Json& issue : issues) {
        const auto message = issue.find("message");
        items.push_back(
            el("li", {}, {text(message != issue.end() && message->is_string() ? message->get<std::string>() : "")}));
      }
    };
    // Both kinds of issue go into a single list, those about the deck first and those about
    // printings after them.
    addMessages(service.validation()->issues);
    addMessages(service.validation()->printingIssues);
    children.push_back(el("ul", {cls("validation-issues")}, std::move(items)));
  }
  return el("section", {cls("deck-validation-result"), ariaLabel("服务端校验结果"), attr("aria-live", "polite")},
            std::move(children));
}

}  // namespace

Node deckBuilderView(DeckBuilderPage& page) {
  // Each message sits next to the control that caused it: a catalogue error under the catalogue server
  // form, the validation result under "校验卡组". Below them two columns, so that the search list stands
  // beside the library and the import panel instead of some thousands of pixels further down.
  const bool catalogFailed = page.deckService().catalogStatus() == cards::CatalogStatus::Error;
  std::vector<Node> children{summary(page), serverForm(page)};
  // catalogState() is placed once per render: here after an error, otherwise in the search column
  // further down.
  if (catalogFailed) children.push_back(catalogState(page));
  std::vector<Node> validation{validateButton(page)};
  // Adds a node only if there is a failure or a verdict; before the first validation the row holds
  // just the button.
  appendIf(validation, validationResult(page));
  children.push_back(el("div", {cls("deck-validation-row")}, std::move(validation)));
  std::vector<Node> searchColumn;
  if (!catalogFailed) searchColumn.push_back(catalogState(page));
  // After a catalogue error the main column is still created, but empty, so the library and import
  // panels keep their place and stay in reach.
  children.push_back(el("div", {cls("deck-builder-columns")},
                        {el("div", {cls("deck-builder-side")}, {libraryPanel(page), deckImportExportPanel(page)}),
                         el("div", {cls("deck-builder-main")}, std::move(searchColumn))}));
  return el("div", {cls("deck-builder-page")}, std::move(children));
}

}  // namespace lumenfall::app
