// Fuzzes the URL parser: any text parses or is refused without a crash, and a parsed URL's href parses
// again to the same href, alone and against a base.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/core/url.h"

namespace {

using lumenfall::core::parseUrl;
using lumenfall::core::Url;

// Addresses are short; long inputs only repeat what short ones reach, more slowly.
constexpr std::size_t kMaxInput = 1 << 12;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

void checkReparses(const Url& url) {
  const std::string href = url.href();
  const auto again = parseUrl(href);
  check(again.has_value());
  check(again->href() == href);
  check(again->origin() == url.origin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto url = parseUrl(text)) checkReparses(*url);
  static const Url base = *parseUrl("https://user@example.test:8443/a/b/c?q=1#f");
  if (const auto relative = parseUrl(text, &base)) checkReparses(*relative);
  return 0;
}
