// The protocol v2 table: the lobby before a match, the play mat and its controls once a projection
// is held. Pure functions of the session snapshot and the page's own state.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/app/protocol_v2/v2_table_page.h"
#include "client/ui/node.h"
#include "client/v2/match_access.h"
#include "client/v2/object_names.h"

namespace lumenfall::app {

struct V2TableInputs {
  v2::V2MatchAccess* access = nullptr;
  V2TablePage* page = nullptr;
  std::string profileName;
  std::string serverAddress;  // shown in the address form
  // Empty: no address form.
  std::function<void(std::string)> changeAddress;
  // The match controls of the match page, "保存回放" and its notice among them.
  std::optional<ui::Node> pageControls;
  std::optional<ui::Node> chat;
  // After a successful create or join, with the trimmed name used.
  std::function<void(const std::string&)> nameUsed;
  // Empty: leaving is not possible here.
  std::function<void()> leave;
  std::function<void()> rerender;
};

ui::Node v2Table(const V2TableInputs& in);

// Parts, for the table's own files.
ui::Node v2Lobby(const V2TableInputs& in);
ui::Node v2PlayMat(const V2TableInputs& in);
ui::Node v2ActionPanel(const V2TableInputs& in, const v2::V2Names& names);
ui::Node v2ConnectionBadge(v2::V2ConnectionStatus status);
// "{name} {points}" for every player, joined with " : ".
std::string v2ScoreLine(const core::Json& projection, const v2::V2Names& names);
// The page controls and the replay save place, as one list (empty when neither is given).
std::vector<ui::Node> v2PageControls(const V2TableInputs& in);

}  // namespace lumenfall::app
