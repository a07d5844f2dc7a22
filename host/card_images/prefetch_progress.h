// How a prefetch run reports its progress to the window: shared by the prefetch commands, which start
// runs, and the prefetch thread, which emits while it works.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

namespace lumenfall::host::card_images {

// Delivers one `card-images-progress` payload to the window; called from prefetch threads.
using ProgressEmitter = std::function<void(const nlohmann::ordered_json& payload)>;

inline constexpr const char* kProgressEvent = "card-images-progress";

}  // namespace lumenfall::host::card_images
