// Answers one request of the `lmimg` image scheme.
#pragma once

#include <string>

namespace lumenfall::host::card_images {

struct ImageResponse {
  int status = 200;
  std::string contentType;
  std::string body;
};

// Runs on its own thread per request; may block on disk or network.
ImageResponse answerImageRequest(const std::string& uri);

}  // namespace lumenfall::host::card_images
