// Arbitrary frames through the room protocol reader: it must answer, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/room/server_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  // The JSON parser's own nesting is not what this target exercises.
  int depth = 0;
  for (const char c : frame) {
    if (c == '[' || c == '{') ++depth;
    if (depth > 200) return 0;
  }
  const auto read = lumenfall::room::readServerMessage(frame);
  (void)read;
  return 0;
}
