// Randomness of the client: cryptographic UUIDs for ids the server must recognise, and jitter.
#pragma once

#include <string>

namespace lumenfall::platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A version 4 UUID from the platform's cryptographic source, lower-case with hyphens.
  virtual std::string randomUuid() = 0;
  // A number in [0, 1).
  virtual double random() = 0;
};

}  // namespace lumenfall::platform
