/*
 * Answers the service's HTTP requests without touching the network. handle deals with OPTIONS
 * itself, passes other requests to route, and puts the origin headers on both kinds of answer;
 * route splits the target and picks an endpoint by path before looking at the method. Card lists
 * and deck checks read the shared catalogue, while issue reports and drawn card images live in the
 * HttpApi object. That state is changed without a lock here, so calls of handle on one object must
 * not overlap.
 */
#include "server/http/http_api.h"

#include "server/catalog/card_art_png.h"
#include "server/catalog/deck_validation.h"

namespace lumenfall::server {
namespace {

constexpr std::size_t kSmallBodyLimit = 8 * 1024;
constexpr std::size_t kDeckBodyLimit = 256 * 1024;

std::shared_ptr<const std::string> text(std::string value) {
  return std::make_shared<const std::string>(std::move(value));
}

HttpAnswer jsonAnswer(int status, const Json& body) {
  HttpAnswer answer;
  answer.status = status;
  // By default dump throws on text that is not valid UTF-8. The replace handler substitutes such
  // bytes, so an answer can be built whatever strings ended up in the body.
  answer.body = text(body.dump(-1, ' ', false, Json::error_handler_t::replace));
  return answer;
}

HttpAnswer errorAnswer(int status, std::string message) {
  return jsonAnswer(status, {{"error", std::move(message)}});
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Yields nothing if an escape is cut short or has a digit that is not hex. "%41" gives 4 * 16 + 1
// = 65, the letter A, while "a%4" fails because the second digit is missing. Plus means space in
// query strings only, so the caller chooses.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (text[i] == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

struct Target {
  std::string path;
  std::map<std::string, std::string> query;
  bool valid = true;
};

// Splits at the first question mark and decodes the query but not the path, which is compared as
// it was sent. In "a=1&&b" the empty pair is skipped and b gets an empty value; when a key is
// repeated, the last value wins. A bad escape drops its pair and clears valid, which route turns
// into a 400.
Target splitTarget(std::string_view target) {
  Target out;
  const auto question = target.find('?');
  out.path = std::string(target.substr(0, question));
  if (question == std::string_view::npos) return out;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const auto key = percentDecode(pair.substr(0, eq), true);
    const auto value = percentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
    if (!key || !value) {
      out.valid = false;
      continue;
    }
    out.query[*key] = *value;
  }
  return out;
}

// Both parameters or neither; a half-given or malformed region is a client error.
std::optional<std::optional<EventRegion>> regionFromQuery(const Target& target) {
  const auto code = target.query.find("regionCode");
  const auto date = target.query.find("eventDate");
  // The outer optional says whether the query was acceptable, the inner one whether it named a
  // region. No parameters gives a filled outer with an empty inner; an empty outer is the error
  // case.
  if (code == target.query.end() && date == target.query.end()) return std::optional<EventRegion>{};
  if (code == target.query.end() || date == target.query.end()) return std::nullopt;
  if (!isRegionCode(Json(code->second)) || !isCalendarDate(Json(date->second))) return std::nullopt;
  return std::optional<EventRegion>{EventRegion{code->second, date->second}};
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isAllowedOrigin(std::string_view origin) {
  if (origin == "lumenfall://app") return true;
  for (std::string_view host : {"http://127.0.0.1", "http://localhost"}) {
    if (origin == host) return true;
    if (!startsWith(origin, host) || origin.size() < host.size() + 2 || origin[host.size()] != ':') continue;
    const std::string_view port = origin.substr(host.size() + 1);
    if (port.size() > 5) return false;
    bool digits = true;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    if (digits) return true;
  }
  return false;
}

HttpAnswer HttpApi::refusal(int status, std::string message, const std::optional<std::string>& origin) {
  HttpAnswer answer = errorAnswer(status, std::move(message));
  if (origin && isAllowedOrigin(*origin)) answer.headers.emplace_back("Access-Control-Allow-Origin", *origin);
  // Set even when the origin is not allowed, because the answer differs by origin and a cache must
  // not give one origin's copy to another.
  answer.headers.emplace_back("Vary", "Origin");
  return answer;
}

HttpApi::HttpApi(IssueReportLimits reportLimits) : reports_(reportLimits) {}

std::size_t HttpApi::bodyLimit(std::string_view method, std::string_view target) const {
  // The query is cut off first, so a deck check with a region in its target still gets the larger
  // limit. Any other method or path falls back to the small one.
  const std::string path = splitTarget(target).path;
  if (method == "POST" && path == "/api/issue-reports") return reports_.limits().maxReportBytes;
  if (method == "POST" && path == "/api/decks/validate") return kDeckBodyLimit;
  return kSmallBodyLimit;
}

HttpAnswer HttpApi::handle(const HttpRequestView& request, std::chrono::steady_clock::time_point now) {
  const bool corsAllowed = request.origin && isAllowedOrigin(*request.origin);
  HttpAnswer answer;
  if (request.method == "OPTIONS") {
    // A preflight is answered the same for every path, known or not, and never reaches route.
    answer.status = corsAllowed ? 204 : 403;
    // The body is a shared pointer that starts out null, so an empty text is set explicitly.
    answer.body = text("");
    answer.contentType = "text/plain";
    if (corsAllowed) {
      answer.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      answer.headers.emplace_back("Access-Control-Allow-Headers", "content-type");
      answer.headers.emplace_back("Access-Control-Max-Age", "600");
    }
  } else {
    answer = route(request, now);
  }
  if (corsAllowed) answer.headers.emplace_back("Access-Control-Allow-Origin", *request.origin);
  answer.headers.emplace_back("Vary", "Origin");
  return answer;
}

HttpAnswer HttpApi::route(const HttpRequestView& request, std::chrono::steady_clock::time_point now) {
  const Target target = splitTarget(request.target);
  if (!target.valid) return errorAnswer(400, "malformed query");
  const std::string& path = target.path;
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";
  auto wrongMethod = [](std::string allow) {
    HttpAnswer answer = errorAnswer(405, "method not allowed");
    answer.headers.emplace_back("Allow", std::move(allow));
    return answer;
  };

  if (path == "/api/cards") {
    if (!get) return wrongMethod("GET, OPTIONS");
    const auto region = regionFromQuery(target);
    if (!region) return errorAnswer(400, "regionCode and eventDate must be given together and be valid");
    const auto& edition = DemoCatalog::instance().edition(*region);
    HttpAnswer answer;
    answer.body = text(edition.body);
    answer.headers.emplace_back("Cache-Control", "no-cache");
    return answer;
  }
  if (path == "/api/decks/validate") {
    if (!post) return wrongMethod("POST, OPTIONS");
    const auto region = regionFromQuery(target);
    if (!region) return errorAnswer(400, "regionCode and eventDate must be given together and be valid");
    // With exceptions turned off, bad JSON comes back as a discarded value, which must be tested
    // before the body is used.
    const Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("deck")) {
      return errorAnswer(400, "body must be a JSON object with a deck");
    }
    const auto read = readDeckWire(body["deck"]);
    if (!read.deck) return errorAnswer(400, read.rejection);
    const auto& catalog = DemoCatalog::instance();
    // Status 200 means that the check ran; its outcome is in the body. A 400 is kept for input
    // that could not be read as a deck.
    return jsonAnswer(200, validateDeck(*read.deck, catalog, catalog.edition(*region)).result);
  }
  if (startsWith(path, "/api/card-images/")) {
    if (!get) return wrongMethod("GET, OPTIONS");
    return cardImage(std::string_view(path).substr(std::string_view("/api/card-images/").size()));
  }
  if (path == "/api/issue-reports") {
    if (!post) return wrongMethod("POST, OPTIONS");
    const auto result = reports_.submit(request.body, now);
    HttpAnswer answer = jsonAnswer(result.status, result.body);
    if (result.status == 429) answer.headers.emplace_back("Retry-After", std::to_string(result.retryAfter.count()));
    return answer;
  }
  if (path == "/api/issue-reports/collect") {
    if (!post) return wrongMethod("POST, OPTIONS");
    return jsonAnswer(200, {{"reports", reports_.collect()}});
  }
  // Unlike the paths above, the root given another method falls through to 404 instead of 405.
  if (path == "/" && get) {
    HttpAnswer answer;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = text("Lumenfall practice room service: WebSocket /ws, HTTP /api/...\n");
    return answer;
  }
  return errorAnswer(404, "not found");
}

HttpAnswer HttpApi::cardImage(std::string_view encodedId) {
  const auto id = percentDecode(encodedId, false);
  // A malformed escape and an unknown id both end in the same 404.
  const DemoCard* card = id ? DemoCatalog::instance().find(*id) : nullptr;
  if (!card) return errorAnswer(404, "unknown card image");
  // The cache is reached only after the card was found and is keyed by the card's own id, so
  // unknown ids add no entries. A new entry starts null and is drawn once; later answers share the
  // same bytes without copying them.
  auto& art = art_[card->id];
  if (!art) art = std::make_shared<const std::string>(renderCardArt(*card));
  HttpAnswer answer;
  answer.contentType = "image/png";
  answer.body = art;
  answer.headers.emplace_back("Cache-Control", "public, max-age=86400");
  return answer;
}

}  // namespace lumenfall::server
