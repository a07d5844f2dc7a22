/*
 * Chooses the typed address or the default, has core::ServiceAddress parse it and turns a parse
 * problem into the sentence the player reads.
 */
#include "client/v2/session_address.h"

#include "client/core/service_address.h"
#include "client/core/value_checks.h"

namespace lumenfall::v2 {

core::Result<std::string> normalizeV2ServerUrl(std::string_view text, std::string_view defaultAddress) {
  // Trimming serves only the blank test; the parser gets the text with its spaces.
  const std::string_view typed = core::trimWhiteSpace(text).empty() ? defaultAddress : text;
  auto address = core::ServiceAddress::parse(typed, "ws");
  if (address) return address->socketAddress(true);
  switch (address.error()) {
    case core::AddressProblem::NotUrl:
      return core::fail(kAddressNotUrlText);
    case core::AddressProblem::Scheme:
      return core::fail(kAddressSchemeText);
    case core::AddressProblem::NoHost:
      return core::fail(kAddressNoHostText);
    case core::AddressProblem::Credentials:
      return core::fail(core::kAddressCredentialsText);
  }
  // Reached only by an error value outside the four cases.
  return core::fail(kAddressNotUrlText);
}

}  // namespace lumenfall::v2
