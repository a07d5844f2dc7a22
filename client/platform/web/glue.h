// The browser glue object (client/web/main.js) that the web implementations of the platform call.
#pragma once

#include <emscripten/val.h>

namespace lumenfall::platform::web {

inline emscripten::val glue() {
  return emscripten::val::module_property("lumenfallGlue");
}

}  // namespace lumenfall::platform::web
