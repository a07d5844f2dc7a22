// The application's views: pure functions of the controller's state whose handlers call its operations.
#pragma once

#include <optional>

#include "client/app/shell/application_controller.h"
#include "client/ui/node.h"

namespace lumenfall::app {

// The whole window: the active page, framed unless it is the home page.
ui::Node appView(ApplicationController& controller);

ui::Node homePage(ApplicationController& controller);
ui::Node pageFrame(ApplicationController& controller, std::vector<ui::Node> content);
ui::Node profilePage(ApplicationController& controller);
ui::Node avatarPictogram(Avatar avatar);
// The room-protocol pages and the settings page.
ui::Node roomPageContent(ApplicationController& controller);
ui::Node gameTableContent(ApplicationController& controller);
ui::Node settingsPageContent(ApplicationController& controller);
// The replay page's duel table for the selected legacy frame; none for a protocol v2 recording.
std::optional<ui::Node> legacyReplayTable(ApplicationController& controller);
// "保存回放" of the match controls, enabled while the current match can be kept as a replay.
ui::Node saveReplayButton(ApplicationController& controller);

}  // namespace lumenfall::app
