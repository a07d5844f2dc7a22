#include "client/platform/web/web_http.h"

#include <map>

#include "client/core/value_checks.h"
#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {

namespace {
std::map<int, std::function<void(HttpResponse)>>& pending() {
  static std::map<int, std::function<void(HttpResponse)>> calls;
  return calls;
}
int nextToken = 1;
}  // namespace

void WebHttp::fetch(HttpRequest request, std::function<void(HttpResponse)> done) {
  const int token = nextToken++;
  pending()[token] = std::move(done);
  core::Json headers = core::Json::object();
  for (const auto& [name, value] : request.headers) headers[name] = value;
  glue().call<void>("fetch", token, request.method, request.url,
                    headers.dump(-1, ' ', false, core::Json::error_handler_t::replace), request.body);
}

void WebHttp::settle(int token, bool received, int status, const std::string& bodyOrFailure) {
  const auto found = pending().find(token);
  if (found == pending().end()) return;
  auto done = std::move(found->second);
  pending().erase(found);
  HttpResponse response;
  response.received = received;
  if (received) {
    response.status = status;
    response.body = bodyOrFailure;
  } else {
    response.failure = bodyOrFailure;
  }
  done(std::move(response));
}

}  // namespace lumenfall::platform::web
