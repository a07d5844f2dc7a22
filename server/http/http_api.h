#pragma once
// The HTTP endpoints of the practice service, independent of the network layer: a request goes in as
// plain text fields and an answer comes out, CORS headers included.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/catalog/demo_catalog.h"
#include "server/http/issue_reports.h"

namespace lumenfall::server {

struct HttpRequestView {
  std::string method;
  std::string target;
  std::optional<std::string> origin;
  std::string body;
};

struct HttpAnswer {
  int status = 200;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::string> body;
};

// The desktop host's page origin and loopback pages of any port, where the browser build runs in tests.
bool isAllowedOrigin(std::string_view origin);

class HttpApi {
 public:
  explicit HttpApi(IssueReportLimits reportLimits);

  HttpAnswer handle(const HttpRequestView& request, std::chrono::steady_clock::time_point now);
  // Largest body accepted for a request line; a bigger body is answered 413 without being read.
  std::size_t bodyLimit(std::string_view method, std::string_view target) const;
  // An answer the network layer gives on its own (413, 400), with the CORS headers a page needs to read it.
  static HttpAnswer refusal(int status, std::string message, const std::optional<std::string>& origin);

 private:
  HttpAnswer route(const HttpRequestView& request, std::chrono::steady_clock::time_point now);
  HttpAnswer cardImage(std::string_view encodedId);

  IssueReportStore reports_;
  std::map<std::string, std::shared_ptr<const std::string>> art_;
};

}  // namespace lumenfall::server
