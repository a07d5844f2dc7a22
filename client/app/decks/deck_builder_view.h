// The deck builder page's views: pure functions of the page state whose handlers call its operations.
#pragma once

#include "client/app/decks/deck_builder_page.h"
#include "client/ui/node.h"

namespace lumenfall::app {

ui::Node deckBuilderView(DeckBuilderPage& page);
// The card search of the active zone, in its region "组卡搜索".
ui::Node deckSearchPanel(DeckBuilderPage& page);
// The import and export panel, in its region "卡组导入导出".
ui::Node deckImportExportPanel(DeckBuilderPage& page);

}  // namespace lumenfall::app
