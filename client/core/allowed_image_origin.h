// The publisher's image store: the one origin card images may be cached from. The host's image cache
// and the client's image address rule must agree on it, so both take it from here.
#pragma once

#include <string_view>

#ifndef LUMENFALL_IMAGE_ORIGIN
#define LUMENFALL_IMAGE_ORIGIN "https://images.lumenfall.cn"
#endif

namespace lumenfall {

inline constexpr std::string_view kAllowedImageOrigin = LUMENFALL_IMAGE_ORIGIN;

}  // namespace lumenfall
