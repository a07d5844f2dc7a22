// The application's views: pure functions of the controller's state whose handlers call its operations.
#pragma once

#include "client/app/application_controller.h"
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

}  // namespace lumenfall::app
