// The image id rule of the host: the one check that keeps an id from naming a path outside the cache.
#pragma once

#include <string_view>

namespace lumenfall::host::card_images {

// 1 to 128 characters of ASCII letters, digits, '.', '_' and '-', starting and ending with a letter or
// digit, and never two dots in a row.
bool isValidImageId(std::string_view id);

}  // namespace lumenfall::host::card_images
