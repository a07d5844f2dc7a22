// An HTTP client for tests: requests wait until the test answers them.
#pragma once

#include <deque>

#include "client/platform/http.h"

namespace lumenfall::platform {

class ScriptedHttp : public HttpClient {
 public:
  struct Pending {
    HttpRequest request;
    std::function<void(HttpResponse)> done;
  };

  void fetch(HttpRequest request, std::function<void(HttpResponse)> done) override {
    requests.push_back(request);
    pending.push_back({std::move(request), std::move(done)});
  }

  // Answers the oldest waiting request; false when none waits.
  bool respond(int status, std::string body) { return answer({true, {}, status, std::move(body)}); }
  bool failNetwork(std::string why = "connection refused") { return answer({false, std::move(why), 0, {}}); }

  std::vector<HttpRequest> requests;  // every request, in order
  std::deque<Pending> pending;

 private:
  bool answer(HttpResponse response) {
    if (pending.empty()) return false;
    auto next = std::move(pending.front());
    pending.pop_front();
    next.done(std::move(response));
    return true;
  }
};

}  // namespace lumenfall::platform
