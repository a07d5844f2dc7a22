/*
 * Forwards writes and removals to the wrapped storage, logs those that fail and still returns the
 * result to the caller.
 */
#include "client/platform/logged_storage.h"

#include <string>

#include "client/core/client_log.h"

namespace lumenfall::platform {
namespace {

constexpr std::string_view kStorageSource = "storage";

void logFailure(std::string_view what, std::string_view area, std::string_view key) {
  if (key == core::kClientLogKey) return;
  // Names the key but not the value: a failed write of "volume" in area "local" reads "local
  // storage write failed: volume".
  core::logWarning(kStorageSource,
                   std::string(area) + " storage " + std::string(what) + " failed: " + std::string(key));
}

}  // namespace

bool LoggedStorage::write(std::string_view key, std::string_view value) {
  const bool ok = inner_.write(key, value);
  if (!ok) logFailure("write", area_, key);
  return ok;
}

bool LoggedStorage::remove(std::string_view key) {
  const bool ok = inner_.remove(key);
  if (!ok) logFailure("removal", area_, key);
  return ok;
}

}  // namespace lumenfall::platform
