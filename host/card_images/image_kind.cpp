/*
 * Maps file extensions and leading bytes to entries of the shared kind table. Extensions match
 * exactly, so "PNG" finds nothing; content is tested signature by signature, with a length check
 * before each.
 */
#include "host/card_images/image_kind.h"

#include <cstdint>

namespace lumenfall::host::card_images {
namespace {

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool isAvifBrand(std::string_view brand) {
  return brand == "avif" || brand == "avis";
}

bool isAvif(std::string_view body) {
  if (body.size() < 16 || body.substr(4, 4) != "ftyp") return false;
  const std::uint32_t boxSize = bigEndian32(body, 0);
  // A size below 16 leaves no room for the header fields read here, and one beyond the body means
  // a truncated box.
  if (boxSize < 16 || boxSize > body.size()) return false;
  if (isAvifBrand(body.substr(8, 4))) return true;
  const std::size_t end = boxSize / 4 * 4;
  // Compatible brands start at 16, after the minor version; a box size of 30 rounds down to 28,
  // giving brands at 16, 20 and 24.
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (isAvifBrand(body.substr(at, 4))) return true;
  }
  return false;
}

}  // namespace

std::optional<ImageKind> imageKindOfExtension(std::string_view extension) {
  for (const ImageKind& kind : kImageKinds) {
    if (kind.extension == extension) return kind;
  }
  return std::nullopt;
}

std::optional<ImageKind> detectImageKind(std::string_view body) {
  using namespace std::string_view_literals;
  // These indexes rely on the order of kImageKinds.
  if (body.size() >= 8 && body.substr(0, 8) == "\x89PNG\r\n\x1a\n"sv) return kImageKinds[0];
  if (body.size() >= 3 && body.substr(0, 3) == "\xff\xd8\xff"sv) return kImageKinds[1];
  if (body.size() >= 12 && body.substr(0, 4) == "RIFF" && body.substr(8, 4) == "WEBP") return kImageKinds[2];
  if (isAvif(body)) return kImageKinds[3];
  return std::nullopt;
}

}  // namespace lumenfall::host::card_images
