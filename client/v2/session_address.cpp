#include "client/v2/session_address.h"

#include "client/core/service_address.h"
#include "client/core/value_checks.h"

namespace lumenfall::v2 {

core::Result<std::string> normalizeV2ServerUrl(std::string_view text, std::string_view defaultAddress) {
  const std::string_view typed = core::trimWhiteSpace(text).empty() ? defaultAddress : text;
  auto url = core::parseServiceAddress(typed, "ws");
  if (!url) return core::fail(kAddressNotUrlText);
  core::useSocketScheme(*url);
  if (url->scheme != "ws" && url->scheme != "wss") return core::fail(kAddressSchemeText);
  if (url->hostname().empty()) return core::fail(kAddressNoHostText);
  url->setPathname(core::socketPath(url->pathname()));
  url->query.reset();
  url->fragment.reset();
  return url->href();
}

}  // namespace lumenfall::v2
