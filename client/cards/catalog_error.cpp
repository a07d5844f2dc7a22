/*
 * Maps an error kind to its fixed text name; a value outside the four enumerators falls past the
 * switch and reads as "network".
 */
#include "client/cards/catalog_error.h"

namespace lumenfall::cards {

std::string_view catalogErrorKindName(CatalogErrorKind kind) {
  switch (kind) {
    case CatalogErrorKind::Network:
      return "network";
    case CatalogErrorKind::InvalidCatalog:
      return "invalid-catalog";
    case CatalogErrorKind::InvalidUrl:
      return "invalid-url";
    case CatalogErrorKind::InvalidRegion:
      return "invalid-region";
  }
  return "network";
}

}  // namespace lumenfall::cards
