/*
 * Draws UUIDs and random numbers by calling the page's script glue; it keeps no state.
 */
#include "client/platform/web/web_random.h"

#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {

std::string WebRandom::randomUuid() {
  return glue().call<std::string>("randomUuid");
}

double WebRandom::random() {
  return glue().call<double>("random");
}

}  // namespace lumenfall::platform::web
