// Predictable randomness for tests: UUIDs count up, random() walks a fixed sequence.
#pragma once

#include <cstdio>

#include "client/platform/random_source.h"

namespace lumenfall::platform {

class SeededRandom : public RandomSource {
 public:
  std::string randomUuid() override {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llu", static_cast<unsigned long long>(++uuids_));
    return text;
  }
  double random() override {
    value_ = value_ + 0.37;
    if (value_ >= 1) value_ -= 1;
    return value_;
  }
  void setNext(double next) { value_ = next - 0.37 < 0 ? next + 0.63 : next - 0.37; }

 private:
  unsigned long long uuids_ = 0;
  double value_ = 0;
};

}  // namespace lumenfall::platform
