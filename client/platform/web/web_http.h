#pragma once

#include <emscripten/val.h>

#include "client/platform/http.h"

namespace lumenfall::platform::web {

// window.fetch; the answer's body arrives as its bytes.
class WebHttp : public HttpClient {
 public:
  void fetch(HttpRequest request, std::function<void(HttpResponse)> done) override;
  // Called by the glue when a fetch failed before an answer, with the browser's reason.
  static void fail(int token, const std::string& failure);
  // Called by the glue with an answer's status and body (a Uint8Array). The bytes are copied into the
  // body in one step: a catalogue of megabytes handed over as a JS string would be encoded character
  // by character, and the body is UTF-8 already.
  static void settle(int token, int status, const emscripten::val& body);
};

}  // namespace lumenfall::platform::web
