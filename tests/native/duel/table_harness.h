// A duel table rendered from a fixture, with the commands and packets it sends recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "client/duel/duel_table.h"
#include "client/ui/query.h"
#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {

// Invented names for the fixtures' card ids; the others stay unknown to the catalogue.
inline const std::map<std::string, std::string>& fixtureTitles() {
  // Built on the first call and then shared by reference. The ids c-40 and c-41 carry the same
  // title on purpose or not, so a test that looks up a unit by title cannot tell those two apart.
  static const std::map<std::string, std::string> titles{{"c-1", "烈焰箭"},
                                                         {"c-2", "潮汐护盾"},
                                                         {"c-legend-1", "晨曦守望者"},
                                                         {"c-legend-2", "暮色行者"},
                                                         {"c-champion-1", "炎心剑士"},
                                                         {"c-bf-1", "灰烬平原"},
                                                         {"c-bf-2", "星落湖"},
                                                         {"c-40", "山岭卫士"},
                                                         {"c-41", "山岭卫士"},
                                                         {"c-42", "潮歌者"},
                                                         {"c-43", "夜枭"},
                                                         {"c-gear-1", "铁誓护符"},
                                                         {"c-30", "裂空咒"},
                                                         {"c-31", "回响"},
                                                         {"c-10", "赤焰狼"},
                                                         {"c-rune-storm", "风暴符文"}};
  return titles;
}

// The inputs point at this object's own projection, and the send callbacks capture this. A copied
// or moved harness would still refer to the old one, so build it in place and keep it there while
// its inputs are used.
struct TableHarness {
  DuelProjection projection;
  DuelTableInputs in;
  DuelTableState state;
  std::vector<DuelCommand> commands;
  std::vector<CommandPacket> packets;
  // The answer both senders give. Commands and packets are recorded before it is returned, so a
  // refused one still shows up in the lists.
  bool accept = true;
  int renders = 0;

  explicit TableHarness(DuelProjection value) : projection(std::move(value)) {
    in.projection = &projection;
    in.connectionStatus = ConnectionStatus::Connected;
    in.sendCommand = [this](const DuelCommand& command) {
      commands.push_back(command);
      return accept;
    };
    in.sendPacket = [this](const CommandPacket& packet) {
      packets.push_back(packet);
      return accept;
    };
    // An id without a title comes back as itself, so "c-99" is shown as "c-99".
    in.cards.title = [](std::string_view id) {
      const auto found = fixtureTitles().find(std::string(id));
      return found == fixtureTitles().end() ? std::string(id) : found->second;
    };
    in.cards.image = [](std::string_view id) -> std::optional<std::string> {
      if (fixtureTitles().count(std::string(id)) == 0) return std::nullopt;
      return "http://cards.test/api/card-images/" + std::string(id);
    };
    in.cards.domains = [](std::string_view id) -> std::vector<std::string> {
      // Catalogue order, with a name that is no domain and a repeat, both dropped.
      if (id == "c-legend-1") return {"Ember", "Crown", "Bogus", "Ember"};
      return {};
    };
    // A fixed clock keeps anything computed from the time the same on each run.
    in.nowMs = [] { return std::int64_t{1700000000000}; };
  }

  // Returns the tree for the state at this moment. The callback passed here does nothing, so after
  // an event a test must call render again to see the change.
  ui::Node render() {
    ++renders;
    return duelTable(in, state, [] {});
  }
};

// The target rectangle spans x 100 to 180 and y 600 to 712, so (140, 656) is its centre. The
// coordinates given are not checked against it.
inline ui::Event pointer(std::string type, double x, double y, double pointerId = 1) {
  ui::Event event;
  event.type = std::move(type);
  event.clientX = x;
  event.clientY = y;
  event.pointerId = pointerId;
  event.rectLeft = 100;
  event.rectTop = 600;
  event.rectWidth = 80;
  event.rectHeight = 112;
  event.viewportWidth = 1400;
  event.viewportHeight = 900;
  event.detail = 1;
  return event;
}

// A missing node is recorded as a test failure and yields false, so the null pointer is never
// fired on.
inline bool fireOn(const ui::Node& root, std::string_view role, std::string_view name, const ui::Event& event) {
  const ui::Node* node = ui::findByRole(root, role, name);
  EXPECT_NE(node, nullptr) << name;
  return node != nullptr && ui::fire(*node, event);
}

}  // namespace lumenfall::duel::testing
