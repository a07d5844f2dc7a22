// Fuzzes the practice service's reader of the messages a client sends: any frame is read or refused with
// an error code, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/protocol/client_messages.h"

namespace {

// The service refuses frames this large long before reading them.
constexpr std::size_t kMaxInput = 1 << 16;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const auto read = lumenfall::server::readClientMessage(frame);
  check(read.message.has_value() != !read.rejection.code.empty());
  if (!read.message) check(!read.rejection.message.empty());
  return 0;
}
