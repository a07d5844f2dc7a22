// The display settings as the player edits them: the settings page's groups and the match controls
// beside the table. Every change goes through `change` at once; there is no save button.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/app/settings/display_settings.h"
#include "client/ui/node.h"

namespace lumenfall::app {

struct DisplaySettingsBinding {
  const DisplaySettings& settings;
  const std::optional<std::string>& error;
  std::function<void(const DisplaySettings&)> change;
};

// "显示设置" with its subtitle, the error, the three setting groups and then `imagePanel`.
ui::Node settingsPage(const DisplaySettingsBinding& display, ui::Node imagePanel);

struct MatchControlsBinding {
  DisplaySettingsBinding display;
  std::function<void()> home;
  std::function<void()> room;
  // Empty: no "问题上报" button in the gear.
  std::function<void()> openIssueReport;
  // Empty: no "认输" button (the table offers its own).
  std::function<void()> concede;
  bool concedeAllowed = false;
  bool confirmationOpen = false;
  std::function<void(bool)> setConfirmationOpen;
};

// The region "对局控制".
ui::Node matchControls(const MatchControlsBinding& controls);

// Attributes the content area carries so the styles follow the display settings.
std::vector<ui::Prop> displayStateProps(const DisplaySettings& settings);

}  // namespace lumenfall::app
