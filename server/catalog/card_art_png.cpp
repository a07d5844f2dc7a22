/*
 * Draws a card picture pixel by pixel and packs it as a PNG, using zlib for the compression and
 * the checksums. `renderCardArt` derives its colours from the card's first two domains, fills a
 * buffer of RGB bytes and hands it to `encodePng`, which knows nothing about cards. The picture
 * depends on the card's domains, type and variant alone.
 */
#include "server/catalog/card_art_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumenfall::server {
namespace {

// Channels run from 0 to 255 but stay fractional, so successive mixes do not add up rounding
// errors; they become bytes when the pixel is stored.
struct Colour {
  double r, g, b;
};

// Names match exactly, case included; anything else, the empty string too, gets the grey at the
// end.
Colour domainColour(const std::string& domain) {
  if (domain == "Ember") return {214, 84, 46};
  if (domain == "Tide") return {46, 124, 204};
  if (domain == "Spark") return {236, 196, 64};
  if (domain == "Stone") return {132, 116, 92};
  if (domain == "Storm") return {112, 84, 214};
  if (domain == "Crown") return {196, 160, 72};
  return {120, 132, 140};
}

// Linear blend: t = 0 gives `a`, t = 1 gives `b`. Red 214 mixed with 16 at 0.75 gives 65.5.
Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// PNG stores integers with the highest byte first, so 240 becomes 00 00 00 F0.
void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers type and data; readers reject a
// chunk that mixes these up. `type` must have four characters.
void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type, 4);
  typed += data;
  out += typed;
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Signed distance-like tests for the emblems, in coordinates centred on the emblem with radius 1.
bool insideEmblem(const std::string& type, double x, double y) {
  const double r = std::sqrt(x * x + y * y);
  if (type == "unit") return r < 1.0;
  if (type == "spell") return std::fabs(x) + std::fabs(y) < 1.0;
  if (type == "gear") return r < 1.0 && r > 0.55;
  if (type == "rune") {
    // A hexagon: three slabs at 60 degrees.
    const double k = 0.866;
    // 0.866 is about half the square root of 3, the distance from centre to side when the corners
    // lie at radius 1.
    return std::fabs(y) < k && std::fabs(k * x + 0.5 * y) < k && std::fabs(k * x - 0.5 * y) < k;
  }
  if (type == "legend") {
    // A five-pointed star: ten vertices alternating between the outer and the inner radius.
    std::array<std::pair<double, double>, 10> star{};
    for (int i = 0; i < 10; ++i) {
      // y grows downwards in the image, so starting at -90 degrees puts the first point at the
      // top; each step is 36 degrees.
      const double angle = -M_PI / 2 + i * M_PI / 5;
      const double rr = i % 2 == 0 ? 1.0 : 0.45;
      star[i] = {rr * std::cos(angle), rr * std::sin(angle)};
    }
    bool inside = false;
    for (std::size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
      const auto [xi, yi] = star[i];
      const auto [xj, yj] = star[j];
      // Even-odd rule: each edge crossed to the right of the point flips the answer. The first
      // test also skips horizontal edges, which would divide by zero.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  }
  // A triangle pointing down: half-width 1.02 at y = -0.9, shrinking to 0 at y = 0.8.
  if (type == "champion") return y > -0.9 && y < 0.8 && std::fabs(x) < (0.8 - y) * 0.6;
  if (type == "battlefield") return std::fabs(x) < 0.9 && std::fabs(y) < 0.6;
  return r < 0.8;
}

}  // namespace

// `rgb` must hold width * height * 3 bytes, since rows are copied by offset alone.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter type: none
    raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(y) * width * 3,
               static_cast<std::size_t>(width) * 3);
  }
  // The buffer starts at zlib's worst-case size; `compress2` writes the real size back, and the
  // resize cuts the unused tail.
  uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(compressedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  compressed.resize(compressedSize);

  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, which would otherwise end the string after two
  // characters.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, no interlace

  std::string out("\x89PNG\r\n\x1a\n", 8);
  appendChunk(out, "IHDR", header);
  appendChunk(out, "IDAT", compressed);
  appendChunk(out, "IEND", "");
  return out;
}

std::string renderCardArt(const DemoCard& card) {
  const int w = kCardArtWidth;
  const int h = kCardArtHeight;
  const Colour primary = domainColour(card.domains.empty() ? "" : card.domains.front());
  // With a single domain this is the fallback grey, and `light` is then built from the primary
  // colour instead.
  const Colour secondary = domainColour(card.domains.size() > 1 ? card.domains[1] : "");
  const Colour dark = mix(primary, {16, 18, 28}, 0.75);
  const Colour light = mix(card.domains.size() > 1 ? secondary : primary, {250, 246, 236}, 0.35);
  const bool alternate = card.variant == "alternate";
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  const double cx = w / 2.0;
  const double cy = h * 0.42;
  const double radius = w * 0.28;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Alternate printings run their gradient across the diagonal instead of top to bottom.
      const double t =
          alternate ? (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2 : static_cast<double>(y) / h;
      Colour c = mix(light, dark, t);
      // Scales to the emblem's unit radius of 67.2 pixels around x = 120: pixel 187 gives 0.997,
      // just inside a unit disc, and 188 falls outside.
      const double ex = (x - cx) / radius;
      const double ey = (y - cy) / radius;
      if (insideEmblem(card.cardType, ex, ey)) c = mix(c, {252, 248, 240}, 0.7);
      const bool frame = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
      // Starts again from the primary colour, so the frame covers both gradient and emblem.
      if (frame) c = mix(primary, {20, 20, 24}, 0.3);
      // A plaque at the bottom where a name would be printed.
      if (!frame && y > h * 0.78 && y < h * 0.9 && x > w * 0.1 && x < w * 0.9) c = mix(c, {16, 16, 20}, 0.55);
      const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
      rgb[at] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0, 255.0));
      rgb[at + 1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0, 255.0));
      rgb[at + 2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0, 255.0));
    }
  }
  return encodePng(w, h, rgb);
}

}  // namespace lumenfall::server
