// Serves the three embedded client files on the application scheme; every other path is not found.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/app/embedded_assets.h"
#include "host/core/worker_pool.h"
#include "host/platform/web_host.h"

namespace lumenfall::host {

// The path of an application-scheme address ("lumenfall://app/x?y#z" → "/x"), or none when the
// address names another scheme or host.
std::optional<std::string_view> appPath(std::string_view uri);

class AssetServer {
 public:
  // Decoding starts at once on its own thread, so the UI thread never decompresses.
  AssetServer(std::span<const EmbeddedAsset> assets, std::string contentSecurityPolicy, WorkerPool& workers);

  // Runs on the UI thread and returns at once; an asset still being decoded is answered from the
  // worker pool when it is ready.
  void handle(const std::string& uri, platform::SchemeResponder responder) const;

 private:
  struct DecodedAsset {
    std::string path;
    std::string contentType;
    std::shared_ptr<const std::string> body;  // null when the embedded stream is corrupt
  };
  using Decoded = std::vector<DecodedAsset>;

  static platform::SchemeResponse answer(const Decoded& decoded, std::string_view path, const std::string& policy);

  WorkerPool* workers_;
  std::vector<std::string> paths_;
  std::string policy_;
  std::shared_future<Decoded> decoded_;
};

// A plain-text answer carrying the page policy, for the application scheme's refusals.
platform::SchemeResponse plainTextAnswer(int status, std::string text, const std::string& contentSecurityPolicy);

}  // namespace lumenfall::host
