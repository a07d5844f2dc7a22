/*
 * Reads one stored text, parses it without exceptions and returns the record with its version if
 * the caller knows that version.
 */
#include "client/core/versioned_record.h"

#include "client/core/value_checks.h"

namespace lumenfall::core {

std::optional<VersionedRecord> readVersionedRecord(Storage* storage, std::string_view key,
                                                   std::initializer_list<int> knownVersions) {
  if (!storage) return std::nullopt;
  const StorageRead stored = storage->read(key);
  if (!stored.ok || !stored.value) return std::nullopt;
  // Text that is not JSON yields a discarded value here, so the isRecord check covers it.
  Json record = Json::parse(*stored.value, nullptr, false);
  if (!isRecord(record)) return std::nullopt;
  const auto version = record.find("schemaVersion");
  if (version == record.end() || !isSafeInteger(*version)) return std::nullopt;
  // Compared as a double, so a stored 2.0 matches 2.
  const double number = version->get<double>();
  for (const int known : knownVersions) {
    if (number == known) return VersionedRecord{std::move(record), known};
  }
  return std::nullopt;
}

}  // namespace lumenfall::core
