#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace lumenfall::server {

// Identifiers and shuffles for the service. Tokens come from the operating system's random source, so
// a resume token cannot be guessed from earlier ones.
class RandomSource {
 public:
  RandomSource();
  explicit RandomSource(std::uint64_t seed);

  std::string hexToken(std::size_t bytes);
  // Six characters from an alphabet without look-alikes (no 0/O, 1/I/L), easy to read out and type.
  std::string roomCode();
  std::uint64_t next();

 private:
  std::random_device device_;
  bool seeded_;
  std::mt19937_64 engine_;
};

}  // namespace lumenfall::server
