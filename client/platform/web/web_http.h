#pragma once

#include "client/platform/http.h"

namespace lumenfall::platform::web {

// window.fetch; the answer's body is read as text.
class WebHttp : public HttpClient {
 public:
  void fetch(HttpRequest request, std::function<void(HttpResponse)> done) override;
  // Called by the glue when a fetch settles.
  static void settle(int token, bool received, int status, const std::string& bodyOrFailure);
};

}  // namespace lumenfall::platform::web
