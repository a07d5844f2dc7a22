/*
 * Builds the deck import and export section from the page's state and keeps none of its own. The
 * handlers only call the page: typing goes to editImportText, and the two buttons start importDeck
 * and exportDeck. What those calls produce is read back through lastImport and exportText when the
 * section is built.
 */
#include "client/app/decks/deck_builder_view.h"
#include "client/core/url.h"

namespace lumenfall::app {

using namespace ui;

Node deckImportExportPanel(DeckBuilderPage& page) {
  // Gates the import textarea and the import button only; the export button stays usable while
  // importing is blocked.
  const bool disabledPanel = page.importExportDisabled();
  std::vector<Node> children{
      el("h3", {}, {text("导入卡组")}),
      el("p", {cls("hint")}, {text("粘贴本应用导出的卡组 JSON，或符合标准 schema 的卡组文件内容。")}),
      el("label", {attr("for", "deck-import-text")}, {text("粘贴卡组文件内容")}),
      el("textarea",
         {id("deck-import-text"), ariaLabel("粘贴卡组文件内容"), attr("rows", "8"), attr("spellcheck", "false"),
          attr("placeholder", R"({"name":"我的卡组","deck":{"mainDeck":{"<cardId>":3}}})"), disabled(disabledPanel),
          value(page.importText()), onInput([&page](const Event& event) { page.editImportText(event.value); })}),
      el("div", {cls("deck-import-actions")},
         {el("button",
             {attr("type", "button"), disabled(disabledPanel), onClick([&page](const Event&) { page.importDeck(); })},
             {text("导入卡组")}),
          el("button",
             {attr("type", "button"), cls("secondary"), onClick([&page](const Event&) { page.exportDeck(); })},
             {text("导出当前卡组")})}),
      el("p", {cls("hint")}, {text("导入后需提交服务端校验")})};
  if (disabledPanel) {
    children.push_back(el("p", {cls("hint")}, {text("请等待目录加载完成；房间已准备时需先取消准备，再导入卡组。")}));
  }
  // Nothing is added while there is no import result. A failure takes the alert role and a success
  // the status role, so assistive technology announces failures more urgently.
  if (const auto& result = page.lastImport()) {
    children.push_back(el("p",
                          {role(result->success ? "status" : "alert"),
                           cls(result->success ? "import-result success" : "import-result error")},
                          {text(result->message)}));
  }
  children.push_back(el("label", {attr("for", "deck-export-text")}, {text("当前卡组 JSON")}));
  // Read-only text that the player selects and copies: no clipboard or file API is needed.
  children.push_back(
      el("textarea", {id("deck-export-text"), ariaLabel("当前卡组 JSON"), attr("rows", "8"), attr("readonly", ""),
                      attr("spellcheck", "false"), attr("placeholder", "点击「导出当前卡组」生成当前卡组的 JSON。"),
                      value(page.exportText())}));
  // The link carries the whole JSON in its own address, so the text must be percent-encoded: a raw
  // # in a deck name would start a fragment and cut the file short.
  if (!page.exportText().empty()) {
    children.push_back(
        el("a",
           {attr("href", "data:application/json;charset=utf-8," + core::encodeUriComponent(page.exportText())),
            attr("download", "lumenfall-deck.json"), cls("deck-export-download")},
           {text("下载卡组 JSON")}));
  }
  return el("section", {cls("deck-import-export"), ariaLabel("卡组导入导出")}, std::move(children));
}

}  // namespace lumenfall::app
