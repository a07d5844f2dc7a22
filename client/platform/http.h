// HTTP requests of the client (the room service's /api endpoints), answered on the event thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumenfall::platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  // False when no response arrived at all (the fetch itself failed: refused, DNS, CORS, aborted).
  bool received = false;
  std::string failure;  // why, in English, when nothing was received
  int status = 0;
  std::string body;

  bool isSuccess() const { return received && status >= 200 && status < 300; }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // `done` runs exactly once, later, on the event thread.
  virtual void fetch(HttpRequest request, std::function<void(HttpResponse)> done) = 0;
};

}  // namespace lumenfall::platform
