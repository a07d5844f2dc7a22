#pragma once

#include "client/inspect/reader.h"

namespace lumenfall::inspect {

// `deck-import --catalog FILE`: a deck file as the deck builder's import reads it against that
// catalogue answer; a rejection prints the import's message.
Reader deckImportReader();

}  // namespace lumenfall::inspect
