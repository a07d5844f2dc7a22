// The one order in which card ids are listed, sent and fingerprinted.
#pragma once

#include <string_view>

namespace lumenfall::cards {

// Negative, zero or positive as `a` sorts before, with or after `b`.
//
// The order must never change between runs or machines, because stored deck fingerprints are compared
// with fresh ones, so it depends on no locale data: ASCII letters compare without regard to case, a run
// of digits compares by its numeric value as one unit sorted where the digit "0" would be ("card-2"
// before "card-10"), every other character by its code point; equal texts by that measure ("A1" and
// "a01") are ordered by their plain UTF-8 bytes, so distinct ids never compare equal.
int compareCardIds(std::string_view a, std::string_view b);

struct CardIdLess {
  bool operator()(std::string_view a, std::string_view b) const { return compareCardIds(a, b) < 0; }
};

}  // namespace lumenfall::cards
