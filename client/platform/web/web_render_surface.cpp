/*
 * Forwards frame requests and serialised trees to the page's script glue, one call each, and keeps
 * no state.
 */
#include "client/platform/web/web_render_surface.h"

#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {

void WebRenderSurface::requestFrame() {
  glue().call<void>("requestFrame");
}

void WebRenderSurface::patch(const std::string& serialisedTree) {
  glue().call<void>("patch", serialisedTree);
}

}  // namespace lumenfall::platform::web
