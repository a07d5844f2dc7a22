// The four image kinds a cache file can hold, in the order lookups probe them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lumenfall::host::card_images {

struct ImageKind {
  std::string_view extension;
  std::string_view mediaType;
};

inline constexpr std::array<ImageKind, 4> kImageKinds{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
}};

std::optional<ImageKind> imageKindOfExtension(std::string_view extension);

// The kind named by the body's first bytes; the source's own content type is never trusted.
std::optional<ImageKind> detectImageKind(std::string_view body);

}  // namespace lumenfall::host::card_images
