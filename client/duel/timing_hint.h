// The timing hint: which rules window the match is in and whether the viewer may respond now.
#pragma once

#include <string>
#include <vector>

#include "client/duel/duel_projection.h"
#include "client/ui/node.h"

namespace lumenfall::duel {

struct TimingHint {
  std::string label;
  std::string detail;
  bool response = false;
  // Card uids of the enabled play-card actions, each once, in offer order.
  std::vector<std::string> playable;
};

TimingHint timingHintFor(const DuelProjection& projection);
// The region "时点提示".
ui::Node timingHintView(const TimingHint& hint);

}  // namespace lumenfall::duel
