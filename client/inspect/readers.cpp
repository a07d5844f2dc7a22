/*
 * Holds the list of readers the tool can run, and the file loading shared by readers that take a
 * second document.
 */
#include "client/inspect/reader.h"

#include <fstream>
#include <sstream>

#include "client/inspect/catalog_readers.h"
#include "client/inspect/deck_import_reader.h"
#include "client/inspect/diagnostic_readers.h"
#include "client/inspect/duel_readers.h"
#include "client/inspect/json_readers.h"
#include "client/inspect/room_readers.h"
#include "client/inspect/v2_readers.h"

namespace lumenfall::inspect {

// The list is built on the first call and lives until the program ends, so a pointer to one of its
// elements, such as main keeps, stays valid.
const std::vector<Reader>& allReaders() {
  // Add a reader here when a new record family gets a reader worth checking from captures.
  static const std::vector<Reader> readers = {
      jsonValueReader(),
      catalogReader(),
      deckValidationReader(),
      deckImportReader(),
      duelProjectionReader(),
      ownerDeckConfirmationReader(),
      duelCommandReader(),
      commandPacketReader(),
      duelActionsReader(),
      roomMessageReader(),
      foundationProjectionReader(),
      v2MessageReader(),
      redactTextReader(),
      sanitizeDataReader(),
  };
  return readers;
}

std::optional<std::string> readFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on text, not on file, so the result is an empty string rather
  // than nullopt.
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

}  // namespace lumenfall::inspect
