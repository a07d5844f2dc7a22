/*
 * Sends HTTP requests through the page's script glue and hands each answer back to its caller. A
 * request's callback is parked in a map under a fresh integer token, the token travels to the
 * script, and settle or fail later brings it back with the outcome. Both end in finish, which
 * ignores a token it no longer holds, so a callback runs at most once.
 */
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

namespace {

void finish(int token, HttpResponse response) {
  const auto found = pending().find(token);
  if (found == pending().end()) return;
  // The callback is moved out and its entry erased before it runs, so it may start another fetch
  // without meeting its own old entry.
  auto done = std::move(found->second);
  pending().erase(found);
  done(std::move(response));
}

}  // namespace

void WebHttp::fail(int token, const std::string& failure) {
  HttpResponse response;
  response.failure = failure;
  finish(token, std::move(response));
}

void WebHttp::settle(int token, int status, const emscripten::val& body) {
  HttpResponse response;
  response.received = true;
  response.status = status;
  const auto length = body["length"].as<std::size_t>();
  response.body.resize(length);
  if (length > 0) {
    emscripten::val(emscripten::typed_memory_view(length, reinterpret_cast<unsigned char*>(response.body.data())))
        .call<void>("set", body);
  }
  finish(token, std::move(response));
}

}  // namespace lumenfall::platform::web
