// The process-wide table of per-image locks.
#pragma once

#include <mutex>
#include <string>

namespace lumenfall::host::card_images {

// The lock of one image id; entries live until the process ends, so the reference stays valid.
std::mutex& imageLock(const std::string& id);

}  // namespace lumenfall::host::card_images
