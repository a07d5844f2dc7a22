/*
 * Turns an image address into a response in three steps: split and decode the address, check the
 * id and find the cache directory, then load the image and map the outcome to a status. The
 * blocking and non-waiting entry points share the first and last steps and differ only in how they
 * load. A refused request is answered before any image is loaded.
 */
#include "host/card_images/image_request.h"

#include <filesystem>
#include <utility>
#include <variant>

#include "client/core/image_id.h"
#include "host/card_images/utf8.h"

namespace lumenfall::host::card_images {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ImageResponse textAnswer(int status, std::string text) {
  return {status, "text/plain", std::move(text)};
}

// Both views point into the caller's address text, which must outlive them.
struct SplitAddress {
  std::string_view path;
  std::string_view query;
};

// Splits "lmimg://localhost/ID?src=..." into the path before "?" (after the authority) and the query.
SplitAddress splitAddress(std::string_view uri) {
  if (const auto colon = uri.find(':'); colon != std::string_view::npos) uri.remove_prefix(colon + 1);
  if (uri.starts_with("//")) {
    uri.remove_prefix(2);
    const auto end = uri.find_first_of("/?");
    uri.remove_prefix(end == std::string_view::npos ? uri.size() : end);
  }
  // The fragment is cut before the query is split off, so it cannot end up in the source.
  if (const auto hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
  const auto question = uri.find('?');
  if (question == std::string_view::npos) return {uri, {}};
  return {uri.substr(0, question), uri.substr(question + 1)};
}

// The first "src=" parameter decides. One that fails to decode gives the same result as none at
// all, while an empty one counts as a given, empty source.
std::optional<std::string> sourceOf(std::string_view query) {
  while (true) {
    const auto amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    if (parameter.starts_with("src=")) return decodeImageAddressPart(parameter.substr(4));
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

std::optional<std::string> decodeImageAddressPart(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text: in "a%2" the percent sign is at 1 and 1 + 2 reaches
      // the size 3, so it fails; "a%20" has size 4 and passes.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, the slash.
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      decoded.push_back(c);
    }
  }
  // Checked on the whole result, because one character may be spread over several escapes, as in
  // "%C3%A9".
  if (!isValidUtf8(decoded)) return std::nullopt;
  return decoded;
}

namespace {

struct CheckedRequest {
  std::string id;
  std::optional<std::string> source;
  std::filesystem::path directory;
};

// The request with its id checked and the cache directory found, or the answer that refuses it.
std::variant<CheckedRequest, ImageResponse> checkRequest(const CardImageCache& cache, std::string_view uri) {
  const SplitAddress address = splitAddress(uri);
  std::string_view path = address.path.empty() ? std::string_view("/") : address.path;
  while (path.starts_with('/')) path.remove_prefix(1);
  auto id = decodeImageAddressPart(path);
  if (!id) return textAnswer(400, "bad image request");
  std::optional<std::string> source = sourceOf(address.query);
  // The check must follow decoding: an escaped slash or dot only shows in the decoded id.
  if (!lumenfall::core::isValidImageId(*id)) return textAnswer(400, "bad printing id");

  const CacheDirectory directory = cache.cardImagesDir();
  if (!directory.ok()) return textAnswer(500, directory.error());
  return CheckedRequest{std::move(*id), std::move(source), *directory};
}

// A failed load is 502 when the request named a source and 404 when it did not; the error text
// becomes the body.
ImageResponse loadedAnswer(ImageLoad loaded, bool sourceGiven) {
  if (!loaded.ok()) return textAnswer(sourceGiven ? 502 : 404, loaded.error());
  auto& image = *loaded;
  // The headers are left out here so that their defaults apply.
  return {200, std::string(image.mediaType), std::move(image.body)};
}

}  // namespace

ImageResponse answerImageRequest(const CardImageCache& cache, std::string_view uri) {
  auto checked = checkRequest(cache, uri);
  if (auto* refused = std::get_if<ImageResponse>(&checked)) return std::move(*refused);
  const auto& request = std::get<CheckedRequest>(checked);
  return loadedAnswer(cache.loadCardImage(request.directory, request.id, request.source), request.source.has_value());
}

std::optional<ImageResponse> answerImageRequestWithoutWaiting(const CardImageCache& cache, std::string_view uri,
                                                              std::function<void()> whenFree) {
  auto checked = checkRequest(cache, uri);
  // A refusal is final, so `whenFree` is dropped without being called.
  if (auto* refused = std::get_if<ImageResponse>(&checked)) return std::move(*refused);
  const auto& request = std::get<CheckedRequest>(checked);
  auto started = cache.startLoadWithoutWaiting(request.directory, request.id, request.source, std::move(whenFree));
  // Nothing is answered yet: `whenFree` has been handed over and will signal when to ask again.
  if (!started) return std::nullopt;
  // A fresh download is stored here, on the calling thread, so this step can still block on the
  // disk.
  return loadedAnswer(finishLoad(std::move(*started)), request.source.has_value());
}

}  // namespace lumenfall::host::card_images
