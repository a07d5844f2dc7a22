// A stored record that carries a schema version, read at the versions its owner knows. Every persisted
// choice (display settings, UI preferences, the deck library, the working deck, the profile) starts from
// this, so "what counts as no record" is decided once: storage missing or failing, nothing stored,
// text that is not JSON, a value that is not a record, or a version that is not a known safe integer.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "client/core/storage.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {

struct VersionedRecord {
  Json record;
  int version = 0;
};

std::optional<VersionedRecord> readVersionedRecord(Storage* storage, std::string_view key,
                                                   std::initializer_list<int> knownVersions);

}  // namespace lumenfall::core
