#pragma once

#include "client/platform/random_source.h"

namespace lumenfall::platform::web {

// crypto.randomUUID (or a v4 UUID from crypto.getRandomValues) and Math.random.
class WebRandom : public RandomSource {
 public:
  std::string randomUuid() override;
  double random() override;
};

}  // namespace lumenfall::platform::web
