#pragma once

#include "client/ui/renderer.h"

namespace lumenfall::platform::web {

// Frames come from requestAnimationFrame; patches go to snabbdom in the glue.
class WebRenderSurface : public ui::RenderSurface {
 public:
  void requestFrame() override;
  void patch(const std::string& serialisedTree) override;
};

}  // namespace lumenfall::platform::web
