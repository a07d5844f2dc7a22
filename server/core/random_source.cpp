/*
 * Draws random numbers and turns them into hex tokens and room codes. Both go through next, which
 * reads the random device unless a seed was given; with a seed, the same calls in the same order
 * give the same results.
 */
#include "server/core/random_source.h"

namespace lumenfall::server {

RandomSource::RandomSource() : seeded_(false), engine_((std::uint64_t{device_()} << 32) | device_()) {}

RandomSource::RandomSource(std::uint64_t seed) : seeded_(true), engine_(seed) {}

std::uint64_t RandomSource::next() {
  if (seeded_) return engine_();
  return (std::uint64_t{device_()} << 32) | device_();
}

std::string RandomSource::hexToken(std::size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    const auto byte = static_cast<unsigned>(next() & 0xFF);
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

std::string RandomSource::roomCode() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  // Leaves out the terminating zero, giving 31 characters.
  constexpr std::size_t kSize = sizeof(kAlphabet) - 1;
  std::string out;
  for (int i = 0; i < 6; ++i) out.push_back(kAlphabet[next() % kSize]);
  return out;
}

}  // namespace lumenfall::server
