/*
 * Decompresses one complete Brotli stream held in memory, offering the decoder all the input at
 * once and enlarging the output string until the decoder reports the end.
 */
#include "host/app/brotli_decode.h"

#include <brotli/decode.h>

#include <memory>

namespace lumenfall::host {

std::optional<std::string> decodeBrotli(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string output;
  std::size_t availableIn = compressed.size();
  const uint8_t* nextIn = compressed.data();
  // Text assets compress roughly fourfold; starting near that size avoids most regrowth.
  output.resize(compressed.size() * 4 + 1024);
  std::size_t written = 0;
  for (;;) {
    std::size_t availableOut = output.size() - written;
    uint8_t* nextOut = reinterpret_cast<uint8_t*>(output.data()) + written;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    written = output.size() - availableOut;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Input left over after the end of the stream makes the whole input invalid.
      if (availableIn != 0) return std::nullopt;
      output.resize(written);
      return output;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // Resizing may move the buffer, so the loop recomputes `nextOut` from `written`: 100 input
      // bytes start with 1424 bytes of room, then 2848.
      output.resize(output.size() * 2);
      continue;
    }
    // Corrupt data, or a stream cut short, since no more input can follow.
    return std::nullopt;
  }
}

}  // namespace lumenfall::host
