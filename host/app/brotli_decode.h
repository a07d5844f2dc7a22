// Brotli decompression of the embedded client assets.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace lumenfall::host {

// The decompressed bytes, or none when the input is not one complete Brotli stream.
std::optional<std::string> decodeBrotli(std::span<const unsigned char> compressed);

}  // namespace lumenfall::host
