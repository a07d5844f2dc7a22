// The match page while a duel projection is current: the duel catalogue's state, the last session
// error with its close button, then the duel table wired to the room session.
#pragma once

#include <optional>

#include "client/app/shell/application_controller.h"
#include "client/ui/node.h"

namespace lumenfall::app {

inline constexpr std::string_view kDuelCatalogLoading = "正在从当前对局服务加载卡牌名称与图片…";
inline constexpr std::string_view kDuelCatalogFailed = "无法加载对局卡牌目录。";

ui::Node duelMatchContent(ApplicationController& controller, ui::Node controls, std::optional<ui::Node> chat);

// The duel table's card names, art and domains from a match catalogue (the card id when it is not known).
duel::CardResolvers catalogueResolvers(cards::MatchCatalogLoader& catalog);

}  // namespace lumenfall::app
