#include "host/app/asset_server.h"

#include <chrono>

#include "host/app/brotli_decode.h"
#include "host/app/config.h"

namespace lumenfall::host {

std::optional<std::string_view> appPath(std::string_view uri) {
  constexpr std::string_view kOrigin = "lumenfall://app";
  static_assert(config::kAppPagePrefix == "lumenfall://app/");
  if (!uri.starts_with(kOrigin)) return std::nullopt;
  std::string_view rest = uri.substr(kOrigin.size());
  if (!rest.starts_with('/')) return std::nullopt;
  return rest.substr(0, rest.find_first_of("?#"));
}

platform::SchemeResponse plainTextAnswer(int status, std::string text, const std::string& contentSecurityPolicy) {
  return {status,
          "text/plain; charset=utf-8",
          std::make_shared<const std::string>(std::move(text)),
          {{"Content-Security-Policy", contentSecurityPolicy}}};
}

AssetServer::AssetServer(std::span<const EmbeddedAsset> assets, std::string contentSecurityPolicy, WorkerPool& workers)
    : workers_(&workers), policy_(std::move(contentSecurityPolicy)) {
  for (const EmbeddedAsset& asset : assets) paths_.emplace_back(asset.path);
  // The lambda copies the span, not the bytes, so the embedded data must outlive the decoding. An
  // asset that fails to decode keeps its entry with a null body, which later gives a 500 instead
  // of a 404.
  decoded_ = std::async(std::launch::async, [assets] {
               Decoded decoded;
               for (const EmbeddedAsset& asset : assets) {
                 std::optional<std::string> body = decodeBrotli(asset.brotli);
                 decoded.push_back({std::string(asset.path), std::string(asset.contentType),
                                    body ? std::make_shared<const std::string>(std::move(*body)) : nullptr});
               }
               return decoded;
             }).share();
}

platform::SchemeResponse AssetServer::answer(const Decoded& decoded, std::string_view path, const std::string& policy) {
  for (const DecodedAsset& asset : decoded) {
    if (asset.path != path) continue;
    if (!asset.body) return plainTextAnswer(500, "embedded asset is corrupt: " + asset.path, policy);
    return {200, asset.contentType, asset.body, {{"Content-Security-Policy", policy}}};
  }
  return plainTextAnswer(404, "not found: " + std::string(path), policy);
}

void AssetServer::handle(const std::string& uri, platform::SchemeResponder responder) const {
  const std::optional<std::string_view> path = appPath(uri);
  bool embedded = false;
  for (const std::string& known : paths_) embedded = embedded || (path && *path == known);
  if (!embedded) {
    responder.respond(plainTextAnswer(404, "not found: " + uri, policy_));
    return;
  }
  // A zero wait only polls, so get() below cannot block the calling thread.
  if (decoded_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    responder.respond(answer(decoded_.get(), *path, policy_));
    return;
  }
  // A request the pool refuses drops its responder, which answers the request with an error.
  workers_->post(
      [decoded = decoded_, path = std::string(*path), policy = policy_, responder = std::move(responder)]() mutable {
        // The job owns copies of the future, path and policy, so it needs neither the uri nor this
        // object when it runs. Here get() may block the worker until decoding ends.
        responder.respond(answer(decoded.get(), path, policy));
      });
}

}  // namespace lumenfall::host
