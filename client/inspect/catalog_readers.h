#pragma once

#include "client/inspect/reader.h"

namespace lumenfall::inspect {

// `catalog`: an answer of the catalogue endpoint, accepted when it passes the catalogue checks.
Reader catalogReader();
// `deck-validation`: an answer of the deck validation endpoint.
Reader deckValidationReader();

}  // namespace lumenfall::inspect
