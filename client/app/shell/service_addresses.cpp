/*
 * Chooses one address per feature by falling through the candidates in AddressSources. The
 * functions only read that record and keep nothing between calls, so an answer is as current as
 * the record passed in. The issue report reuses the displayed and match choices, so changing
 * either moves the report too.
 */
#include "client/app/shell/service_addresses.h"

#include "client/cards/server_base_url.h"
#include "client/core/service_address.h"
#include "client/core/value_checks.h"

namespace lumenfall::app {
namespace {

bool typedV2(const AddressSources& sources) {
  // Trimming serves this test only: "  " counts as nothing typed, while " host " counts as typed
  // and is handed on with its spaces.
  return !core::trimWhiteSpace(sources.typedV2Address).empty();
}

}  // namespace

std::string v2SessionAddress(const AddressSources& sources) {
  if (typedV2(sources)) return sources.typedV2Address;
  if (sources.activeRoomAddress) return *sources.activeRoomAddress;
  return sources.catalogueServer;
}

std::string v2TableCatalogueAddress(const AddressSources& sources) {
  return typedV2(sources) ? sources.typedV2Address : sources.catalogueServer;
}

std::string v2DisplayedAddress(const AddressSources& sources) {
  // Reads the field, not the function of the same name that works out where a session would
  // connect.
  if (!sources.v2SessionAddress.empty()) return sources.v2SessionAddress;
  return v2TableCatalogueAddress(sources);
}

std::string cardImageServerBase(const AddressSources& sources) {
  // Normalised the way the deck pages build their image addresses, so a path under the server is kept.
  return cards::normalizeServerBaseUrl(sources.catalogueServer, sources.roomServiceHttpBase).value_or("");
}

std::string v2TableImageEndpoint(const AddressSources& sources, const std::string& cardId) {
  const auto service = core::ServiceAddress::parse(v2TableCatalogueAddress(sources), "ws");
  return service ? service->imageEndpoint(cardId) : std::string();
}

std::string matchCatalogueAddress(const AddressSources& sources) {
  return sources.activeRoomAddress.value_or(sources.catalogueServer);
}

std::string issueReportAddress(const AddressSources& sources) {
  if (sources.protocolV2Chosen) return v2DisplayedAddress(sources);
  return matchCatalogueAddress(sources);
}

}  // namespace lumenfall::app
