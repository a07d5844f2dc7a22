// The settings page's "本地卡图" panel: progress of the card image download, pause and resume.
#pragma once

#include <functional>

#include "client/cards/image_prefetch.h"
#include "client/ui/node.h"

namespace lumenfall::app {

// Shown only with a host bridge; without one the panel is an empty text node.
ui::Node cardImagePanel(const cards::CardImagePrefetchController& controller, std::function<void()> pause,
                        std::function<void()> resume);

}  // namespace lumenfall::app
