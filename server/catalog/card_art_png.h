#pragma once
// Card art drawn by the service: a gradient in the colour of the card's domain with an emblem for its
// card type, written as a PNG file.
#include <cstdint>
#include <string>
#include <vector>

#include "server/catalog/demo_catalog.h"

namespace lumenfall::server {

inline constexpr int kCardArtWidth = 240;
inline constexpr int kCardArtHeight = 336;

// RGB pixels, row by row, written as an 8-bit truecolour PNG.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

std::string renderCardArt(const DemoCard& card);

}  // namespace lumenfall::server
