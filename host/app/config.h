// The host's compiled configuration: who the application is and what its one window looks like.
#pragma once

#include <string_view>

#include "lumenfall_version.h"

namespace lumenfall::host::config {

inline constexpr std::string_view kProductName = "Lumenfall Desktop Client";
inline constexpr std::string_view kVersion = lumenfall::kVersion;
// The platform derives the per-user application data directory from it.
inline constexpr std::string_view kIdentifier = "com.lumenfall.desktop-client";
inline constexpr std::string_view kDescription = "Lumenfall desktop game client";

struct WindowConfig {
  std::string_view label;
  std::string_view content;  // path of the embedded asset the window shows
  std::string_view title;
  int width;
  int height;
  int minWidth;
  int minHeight;
};

inline constexpr WindowConfig kMainWindow{"main", "index.html", "Lumenfall 桌面牌桌", 1440, 900, 1120, 720};

// The client application is served from its own scheme and host; nothing else may be shown.
inline constexpr std::string_view kAppScheme = "lumenfall";
inline constexpr std::string_view kAppPagePrefix = "lumenfall://app/";
inline constexpr std::string_view kImageScheme = "lmimg";

}  // namespace lumenfall::host::config
