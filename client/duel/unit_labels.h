// How the actions panel names units and locations: by name, told apart by location and number when
// two units share a name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "client/duel/duel_projection.h"

namespace lumenfall::duel {

class UnitLabels {
 public:
  UnitLabels(const DuelProjection& projection, const std::function<std::string(std::string_view)>& cardName);

  // "单位" for an id neither on the board nor mentioned by the offered moves or the combat choice.
  std::string unit(std::string_view objectId) const;
  // "基地", "对方基地", "战场1", "战场2" or "未知区域".
  std::string location(std::string_view locationId) const;

 private:
  std::unordered_map<std::string, std::string> units_;
  std::unordered_map<std::string, std::string> locations_;
};

}  // namespace lumenfall::duel
