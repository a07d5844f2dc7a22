/*
 * Sends lmimg addresses through answerImageRequest and checks the status, body text, media type
 * and headers that come back. Most tests use the fixture's shared cache and loopback server; those
 * that need another policy or data directory build a local cache instead. The server's hit counts
 * and the listing of the cache directory show whether a request went to the network and what it
 * left on disk. A printing id that has been stored is answered from disk from then on, so tests
 * must mind which ids they reuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/card_images/image_request.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::testing {
namespace {

using host::card_images::answerImageRequest;
using host::card_images::CardImageCache;
using host::card_images::ImageResponse;

using CardImageRequestTest = CardImageCacheTest;

// Compares the whole list, so an extra header, another order or another letter case fails too. It
// is used for error answers as well as images.
void expectHeaders(const ImageResponse& response) {
  const std::vector<std::pair<std::string, std::string>> expected{{"cache-control", "no-store"},
                                                                  {"Access-Control-Allow-Origin", "*"}};
  EXPECT_EQ(response.headers, expected);
}

struct AddressCase {
  std::string uri;
  int status;
  std::string body;
};

TEST_F(CardImageRequestTest, AddressesThatNeverReachTheNetwork) {
  // Three outcomes are told apart: an address part that cannot be decoded, an id that decodes but
  // breaks the id rules (%2F becomes a slash), and a good id with no file. The length limit lies
  // between 128 and 129 characters. A `src` that cannot be decoded counts as no source, hence 404
  // and not 400.
  const AddressCase cases[] = {
      {"lmimg://localhost/LF01%2F001", 400, "bad printing id"},
      {"lmimg://localhost/LF01%zz", 400, "bad image request"},
      {"lmimg://localhost/LF01%4", 400, "bad image request"},
      {"lmimg://localhost/%FF", 400, "bad image request"},
      {"lmimg://localhost/", 400, "bad printing id"},
      {"lmimg://localhost", 400, "bad printing id"},
      {"lmimg://localhost/..", 400, "bad printing id"},
      {"lmimg://localhost/LF..01", 400, "bad printing id"},
      {"lmimg://localhost/-LF01", 400, "bad printing id"},
      {"lmimg://localhost/LF01.", 400, "bad printing id"},
      {"lmimg://localhost/" + std::string(129, 'a'), 400, "bad printing id"},
      {"lmimg://localhost/" + std::string(128, 'a'), 404, "image not cached"},
      {"lmimg://localhost/LF01-001", 404, "image not cached"},
      {"lmimg://localhost/LF01-001?src=%zz", 404, "image not cached"},
      {"lmimg://localhost/LF01-001?size=2&other", 404, "image not cached"},
  };
  for (const AddressCase& c : cases) {
    const ImageResponse response = answerImageRequest(cache(), c.uri);
    EXPECT_EQ(response.status, c.status) << c.uri;
    EXPECT_EQ(bodyText(response), c.body) << c.uri;
    EXPECT_EQ(response.contentType, "text/plain") << c.uri;
    expectHeaders(response);
  }
  // Zero hits cover the whole table, including the 404 cases.
  EXPECT_EQ(server_.totalHits(), 0);
}

TEST_F(CardImageRequestTest, DownloadsStoresAndThenServesFromTheDisk) {
  // The source's content type is wrong on purpose: the kind comes from the bytes.
  struct KindCase {
    std::string id;
    std::string body;
    std::string file;
    std::string mediaType;
  };
  const KindCase kinds[] = {
      {"LF01-001", images::png(), "LF01-001.png", "image/png"},
      {"LF01-002", images::jpeg(), "LF01-002.jpg", "image/jpeg"},
      {"LF01-003", images::webp(), "LF01-003.webp", "image/webp"},
      {"LF01-004", images::avif("mif1", "miafavif"), "LF01-004.avif", "image/avif"},
  };
  for (const KindCase& kind : kinds) {
    server_.route("/cards/" + kind.id, {200, "text/html", kind.body, {}, {}});
    const ImageResponse downloaded = request(kind.id, server_.url("/cards/" + kind.id));
    EXPECT_EQ(downloaded.status, 200) << kind.id << ": " << bodyText(downloaded);
    EXPECT_EQ(downloaded.contentType, kind.mediaType);
    EXPECT_EQ(bodyText(downloaded), kind.body);
    expectHeaders(downloaded);

    // Without `src` there is nothing to download from, so this answer can only come from the
    // stored file. Its media type must match the first answer's although the server said
    // text/html.
    const ImageResponse cached = answerImageRequest(cache(), "lmimg://localhost/" + kind.id);
    EXPECT_EQ(cached.status, 200);
    EXPECT_EQ(cached.contentType, kind.mediaType);
    EXPECT_EQ(bodyText(cached), kind.body);
    // Still one hit after two requests: the second did not go back to the source.
    EXPECT_EQ(server_.hits("/cards/" + kind.id), 1);
  }
  // No temporary file is left behind.
  EXPECT_EQ(cacheFiles(), (std::vector<std::string>{"LF01-001.png", "LF01-002.jpg", "LF01-003.webp", "LF01-004.avif"}));
}

TEST_F(CardImageRequestTest, PngIsProbedBeforeJpeg) {
  // Both files belong to the same id, and the JPEG is written first, so neither a missing PNG nor
  // the order of creation can explain the result.
  seed("LF01-001.jpg", images::jpeg());
  seed("LF01-001.png", images::png());
  const ImageResponse response = answerImageRequest(cache(), "lmimg://localhost/LF01-001");
  EXPECT_EQ(response.contentType, "image/png");
  EXPECT_EQ(bodyText(response), images::png());
}

TEST_F(CardImageRequestTest, DirectoryNamedLikeAnImageIsNotACacheFile) {
  // PNG is probed before WebP, so the lookup meets this directory first and has to pass over it to
  // reach the real file.
  std::filesystem::create_directories(cacheDir() / "LF01-001.png");
  seed("LF01-001.webp", images::webp());
  EXPECT_EQ(answerImageRequest(cache(), "lmimg://localhost/LF01-001").contentType, "image/webp");
}

struct FailureCase {
  std::string name;
  TestResponse response;
  std::string error;  // exact, or a prefix ending in ": "
};

TEST_F(CardImageRequestTest, DownloadFailuresAnswer502WithTheirText) {
  // 16 MiB is the largest accepted body. The "one byte over" case sends kLimit + 1 bytes with a
  // valid PNG signature, so size is the reason for its refusal; ExactlySixteenMebibytesIsAccepted
  // covers the other side.
  constexpr std::size_t kLimit = std::size_t{16} * 1024 * 1024;
  const FailureCase cases[] = {
      {"not found", {404, "text/plain", "missing", {}, {}}, "download returned HTTP 404"},
      {"server error", {500, "text/plain", "", {}, {}}, "download returned HTTP 500"},
      {"empty", {200, "image/png", "", {}, {}}, "image is empty or too large"},
      {"one byte over", {200, "image/png", images::png(kLimit + 1), {}, {}}, "image is empty or too large"},
      {"not an image", {200, "image/png", "<html></html>", {}, {}}, "response is not a supported image"},
      {"to plain http",
       {302, "text/plain", "", {{"Location", "http://" + server_.hostName() + "/x"}}, {}},
       "image source is not allowed"},
  };
  // Every case asks for the same id. That works only while no failure stores a file, since a
  // stored one would turn the next answer into a 200.
  for (const FailureCase& c : cases) {
    // The pointer difference is the case's index, giving each its own route: /fail/0, /fail/1 and
    // so on.
    const std::string path = "/fail/" + std::to_string(&c - cases);
    server_.route(path, c.response);
    const ImageResponse response = request("LF01-001", server_.url(path));
    EXPECT_EQ(response.status, 502) << c.name;
    EXPECT_EQ(response.contentType, "text/plain") << c.name;
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(bodyText(response).starts_with(c.error)) << c.name << ": " << bodyText(response);
    } else {
      EXPECT_EQ(bodyText(response), c.error) << c.name;
    }
  }
  EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(CardImageRequestTest, ExactlySixteenMebibytesIsAccepted) {
  const std::string body = images::png(std::size_t{16} * 1024 * 1024);
  server_.route("/big", {200, "image/png", body, {}, {}});
  const ImageResponse response = request("LF01-001", server_.url("/big"));
  // Cut to 100 characters so that a failed check does not print up to 16 MiB.
  EXPECT_EQ(response.status, 200) << bodyText(response).substr(0, 100);
  EXPECT_EQ(bodyText(response).size(), body.size());
}

TEST_F(CardImageRequestTest, FollowsAtMostFiveRedirects) {
  // /hop/0 to /hop/5 each redirect to the next number by a relative Location, and /hop/6 holds the
  // image.
  for (int i = 0; i < 6; ++i) {
    server_.route("/hop/" + std::to_string(i),
                  {302, "text/plain", "moved", {{"Location", "/hop/" + std::to_string(i + 1)}}, {}});
  }
  server_.route("/hop/6", {200, "image/png", images::png(), {}, {}});
  // Five redirects from /hop/1 reach /hop/6; six from /hop/0 are one too many.
  EXPECT_EQ(request("LF01-001", server_.url("/hop/1")).status, 200);
  // A new id is needed here: LF01-001 is stored by now and would be served from disk without
  // following a redirect.
  const ImageResponse tooMany = request("LF01-002", server_.url("/hop/0"));
  EXPECT_EQ(tooMany.status, 502);
  EXPECT_TRUE(bodyText(tooMany).starts_with("download failed: ")) << bodyText(tooMany);
}

TEST_F(CardImageRequestTest, SlowSourceTimesOut) {
  // `this->` is required, because the new variable already hides the method of the same name in
  // its own initializer.
  auto policy = this->policy();
  // 300 ms for the whole download against a 20 second delay at the source, so the deadline passes
  // long before the image could arrive.
  policy.wholeDownload = std::chrono::milliseconds(300);
  const CardImageCache impatient([dir = dataDir_] { return lumenfall::core::Result<std::filesystem::path>(dir); },
                                 policy);
  server_.route("/slow", {200, "image/png", images::png(), {}, std::chrono::seconds(20)});
  const ImageResponse response =
      answerImageRequest(impatient, "lmimg://localhost/LF01-001?src=" + encode(server_.url("/slow")));
  EXPECT_EQ(response.status, 502);
  EXPECT_TRUE(bodyText(response).starts_with("download failed: ")) << bodyText(response);
}

TEST_F(CardImageRequestTest, UntrustedCertificateFails) {
  // Same host name as `server_`, but a server of its own. Origin and resolve entry are switched to
  // it below while the trust anchors stay those of `server_`, so the source passes the origin rule
  // and the failure comes from the certificate.
  LoopbackHttpsServer stranger(server_.hostName());
  stranger.route("/a", {200, "image/png", images::png(), {}, {}});
  auto policy = this->policy();
  policy.allowedOrigin = stranger.origin();
  policy.resolve = {stranger.resolveEntry()};
  const CardImageCache cache([dir = dataDir_] { return lumenfall::core::Result<std::filesystem::path>(dir); }, policy);
  const ImageResponse response =
      answerImageRequest(cache, "lmimg://localhost/LF01-001?src=" + encode(stranger.url("/a")));
  EXPECT_EQ(response.status, 502);
  EXPECT_TRUE(bodyText(response).starts_with("download failed: ")) << bodyText(response);
}

TEST_F(CardImageRequestTest, SourcesOffTheOriginAreRefusedUnlessCached) {
  server_.route("/a.png", {200, "image/png", images::png(), {}, {}});
  const std::string port = std::to_string(server_.port());
  // Each source differs from the allowed origin in one respect: host, port, scheme or credentials.
  // The port case takes 1, or 2 if the server itself has port 1, so it cannot match by chance.
  const std::string sources[] = {
      "https://other.test:" + port + "/a.png",
      "https://" + server_.hostName() + ":" + std::to_string(server_.port() == 1 ? 2 : 1) + "/a.png",
      "http://" + server_.hostName() + ":" + port + "/a.png",
      "https://user:secret@" + server_.hostName() + ":" + port + "/a.png",
      "https://user@" + server_.hostName() + ":" + port + "/a.png",
  };
  for (const std::string& source : sources) {
    const ImageResponse refused = request("LF01-001", source);
    EXPECT_EQ(refused.status, 502) << source;
    EXPECT_EQ(bodyText(refused), "image source is not allowed") << source;
  }
  // With a file for the id in place, the same sources answer 200: the disk is looked at before the
  // source is judged.
  seed("LF01-001.jpg", images::jpeg());
  for (const std::string& source : sources) {
    const ImageResponse cached = request("LF01-001", source);
    EXPECT_EQ(cached.status, 200) << source;
    EXPECT_EQ(cached.contentType, "image/jpeg") << source;
  }
  EXPECT_EQ(server_.totalHits(), 0);
}

TEST_F(CardImageRequestTest, UnavailableDataDirectoryAnswers500) {
  // The directory is supplied by a callback that may fail. Its error text is appended to the
  // answer, and the status is 500 rather than the 502 used for download failures.
  const CardImageCache homeless(
      []() -> lumenfall::core::Result<std::filesystem::path> { return lumenfall::core::fail("no home directory"); },
      policy());
  const ImageResponse response = answerImageRequest(homeless, "lmimg://localhost/LF01-001");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(bodyText(response), "app data directory unavailable: no home directory");
}

TEST_F(CardImageRequestTest, UncreatableCacheDirectory) {
  // A file where the cache directory should be.
  std::ofstream(cacheDir()) << "in the way";
  server_.route("/a", {200, "image/png", images::png(), {}, {}});
  // The blocked directory does not fail the lookup with a 500; the request goes on and ends in a
  // 502 when the cache directory cannot be created.
  const ImageResponse response = request("LF01-001", server_.url("/a"));
  EXPECT_EQ(response.status, 502);
  EXPECT_TRUE(bodyText(response).starts_with("cannot create cache: ")) << bodyText(response);
}

}  // namespace
}  // namespace lumenfall::testing
