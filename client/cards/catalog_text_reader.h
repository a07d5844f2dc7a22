// The catalogue endpoint's answer read from its text straight into cards, without the JSON tree the
// general reader builds first: for 5,000 printings most of the catalogue's cost was building that tree.
#pragma once

#include <optional>
#include <string_view>

#include "client/cards/card_catalog.h"

namespace lumenfall::cards {

// The catalogue, exactly as the general reader (parse, then `readCardCatalog`) would give it, when the
// text has the answer's usual shape and passes every check. Nothing for anything else: a repeated key, a
// number with a fraction or exponent, a field of an unexpected type, an invalid catalogue or text that is
// not JSON. The caller then reads the text the general way, which decides and words the refusal.
std::optional<CardCatalog> readCardCatalogDirect(std::string_view body);

}  // namespace lumenfall::cards
