// UTF-8 validity, for names and decoded addresses that must be text.
#pragma once

#include <string_view>

namespace lumenfall::host::card_images {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace lumenfall::host::card_images
