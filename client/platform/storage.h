// Local and session storage of the web view (the interface itself lives in core, see there).
#pragma once

#include "client/core/storage.h"

namespace lumenfall::platform {

using core::Storage;
using core::StorageRead;

}  // namespace lumenfall::platform
