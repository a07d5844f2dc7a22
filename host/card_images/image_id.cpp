/*
 * Tests an id in one pass over its bytes, comparing ASCII ranges directly so that the locale has
 * no influence.
 */
#include "host/card_images/image_id.h"

namespace lumenfall::host::card_images {
namespace {

bool isAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isValidImageId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  if (!isAlnum(id.front()) || !isAlnum(id.back())) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (!isAlnum(c) && c != '.' && c != '_' && c != '-') return false;
    // "a.b.c" passes, while "a..b" fails at its second dot.
    if (c == '.' && i > 0 && id[i - 1] == '.') return false;
  }
  return true;
}

}  // namespace lumenfall::host::card_images
