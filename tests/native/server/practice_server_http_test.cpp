// The HTTP endpoints over real sockets: catalogue, deck validation, card art, issue reports, CORS and the
// refusals of malformed or oversized requests.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "server/catalog/starter_decks.h"
#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

// Sends requests to a RunningServer on a loopback port and checks the status, headers and body
// that come back. The fixture starts a fresh server for each test, so nothing kept by one server
// counts in another test; the report tests start their own because they need smaller limits. Small
// helpers build the requests, and reportId gives predictable ids so that a test can repeat one on
// purpose. In the report tests the order of the posts matters, as kept reports build up from one
// to the next.
constexpr const char* kJson = "application/json";

// The status must be 200 for an illegal deck as well, because the verdict is in the body. query is
// appended as it stands, so it has to bring its own question mark.
Json validate(std::uint16_t port, const Json& deck, const std::string& query = "") {
  const auto reply =
      httpRequest(port, "POST", "/api/decks/validate" + query, Json{{"deck", deck}}.dump(), {{"content-type", kJson}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply.json();
}

// padding sets the length of the description alone, so the whole body is somewhat longer than that
// number.
std::string report(const std::string& id, std::size_t padding = 0) {
  return Json{{"schemaVersion", 1}, {"reportId", id}, {"title", "卡顿"}, {"description", std::string(padding, 'x')}}
      .dump();
}

std::string reportId(int n) {
  // The fixed part has 24 characters and %012d adds 12, so n = 3 ends in 000000000003. With the
  // terminator that makes 37 bytes, within the 40 of the buffer.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "7d3f1c2a-0000-4000-8000-%012d", n);
  return buffer;
}

class PracticeServerHttp : public ::testing::Test {
 protected:
  RunningServer server;
};

TEST_F(PracticeServerHttp, TheCatalogueCoversEveryZoneDomainAndAvailability) {
  const auto reply = httpRequest(server.port(), "GET", "/api/cards");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), kJson);
  const Json catalogue = reply.json();
  EXPECT_EQ(catalogue["schemaVersion"], 1);
  // rfind starting at 0 can only match at the front, which makes this a prefix test.
  EXPECT_EQ(catalogue["digest"].get<std::string>().rfind("sha256:", 0), 0u);
  std::set<std::string> ids, types, domains, variants, reasons, statuses;
  for (const auto& card : catalogue["cards"]) {
    // second is false for an id already in the set, so a repeated card id fails here.
    EXPECT_TRUE(ids.insert(card["id"].get<std::string>()).second) << card["id"];
    types.insert(card["cardType"].get<std::string>());
    for (const auto& domain : card["domains"]) domains.insert(domain.get<std::string>());
    variants.insert(card["variant"].get<std::string>());
    statuses.insert(card["localizedAbilityStatus"].get<std::string>());
    if (card.contains("availabilityReason")) reasons.insert(card["availabilityReason"].get<std::string>());
    EXPECT_FALSE(card["localizedName"].get<std::string>().empty());
    // The prefix has 10 characters, so each canonical id must be 74 long.
    EXPECT_EQ(card["canonicalCardId"].get<std::string>().size(), std::string("card.hash-").size() + 64);
  }
  // Whole sets are compared, so a kind that vanishes from the catalogue fails and so does a new
  // one. The statuses further down are looser: the two named must occur and others may.
  EXPECT_EQ(types, (std::set<std::string>{"unit", "spell", "gear", "rune", "legend", "champion", "battlefield"}));
  EXPECT_EQ(domains, (std::set<std::string>{"Ember", "Tide", "Spark", "Stone", "Storm", "Crown"}));
  EXPECT_EQ(variants, (std::set<std::string>{"standard", "alternate"}));
  EXPECT_EQ(reasons, (std::set<std::string>{"banned", "previewNotReleased"}));
  EXPECT_TRUE(statuses.contains("official-structured") && statuses.contains("no-effect"));
}

TEST_F(PracticeServerHttp, AnEventDateReleasesThePreviewAndBadRegionsAreRefused) {
  // The refused queries each break one thing: a lower-case region, 30 February, no date, a region
  // of one letter.
  const std::vector<std::pair<std::string, int>> queries = {
      {"?regionCode=CN&eventDate=2026-09-01", 200},
      {"?regionCode=EU-WEST&eventDate=2025-01-01", 200},
      {"?regionCode=cn&eventDate=2025-01-01", 400},
      {"?regionCode=CN&eventDate=2025-02-30", 400},
      {"?regionCode=CN", 400},
      {"?regionCode=C&eventDate=2025-01-01", 400},
  };
  for (const auto& [query, status] : queries) {
    EXPECT_EQ(httpRequest(server.port(), "GET", "/api/cards" + query).status, status) << query;
  }
  const Json later = httpRequest(server.port(), "GET", "/api/cards?regionCode=CN&eventDate=2026-09-01").json();
  const Json open = httpRequest(server.port(), "GET", "/api/cards").json();
  // Availability depends on the date, and the digest has to follow it, or two differing catalogues
  // would look the same.
  EXPECT_NE(later["digest"], open["digest"]);
  const auto preview =
      std::find_if(later["cards"].begin(), later["cards"].end(), [](const Json& c) { return c["setCode"] == "kvp"; });
  // Stops the test before the iterator is dereferenced when no such printing is listed.
  ASSERT_NE(preview, later["cards"].end());
  EXPECT_EQ((*preview)["available"], true);
}

TEST_F(PracticeServerHttp, TheStarterDecksArePublishedAndLegal) {
  std::ifstream file(std::string(LUMENFALL_SOURCE_DIR) + "/server/catalog/starter_decks.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto& catalog = DemoCatalog::instance();
  // Compares the file in the source tree with what the code builds, so a catalogue change that
  // touches these decks means writing the file anew. A file that cannot be read parses to a
  // discarded value, and the check fails without throwing.
  EXPECT_EQ(Json::parse(text.str(), nullptr, false), starterDecksJson(catalog))
      << "starter_decks.json is out of date with the catalogue";
  const auto decks = starterDecks(catalog);
  ASSERT_EQ(decks.size(), 2u);
  EXPECT_EQ(decks[0].id, "ironclad-kvt");
  EXPECT_EQ(decks[1].id, "duelist-kvt");
  // Rows are not cards: one row can stand for several copies, so 26 and 27 rows both come to 56
  // cards below.
  EXPECT_EQ(decks[0].rows.size(), 26u);
  EXPECT_EQ(decks[1].rows.size(), 27u);
  for (std::size_t i = 0; i < decks.size(); ++i) {
    const Json result = validate(server.port(), starterDeckWire(i));
    EXPECT_EQ(result["valid"], true) << result.dump();
    EXPECT_EQ(result["totalCards"], 56);
    // The zones add up to the total: 39 + 12 + 1 + 1 + 3 + 0 = 56. Json is an ordered_json, whose
    // objects also compare by key order, so the zones must arrive in this order.
    EXPECT_EQ(
        result["zoneCounts"],
        Json({{"mainDeck", 39}, {"runes", 12}, {"legend", 1}, {"champion", 1}, {"battlefields", 3}, {"sideboard", 0}}));
  }
}

TEST_F(PracticeServerHttp, DeckValidationAppliesZoneRulesAndCopyLimits) {
  const auto& catalog = DemoCatalog::instance();
  // The result of bySlug is dereferenced directly, so every slug below has to be in the catalogue.
  // The unknown card is therefore given as a plain id.
  auto idOf = [&](const char* slug) { return catalog.bySlug(slug)->id; };
  auto entry = [](const std::string& id, int quantity) { return Json{{"cardId", id}, {"quantity", quantity}}; };
  // In the champion case no zone is over the limit by itself: 2 in the main deck, 1 as champion
  // and 1 in the sideboard are counted together as 4, the number that fails in the first case.
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"four copies", {{"mainDeck", {entry(idOf("cinder-pup"), 4)}}}, "copy-limit"},
      {"champion over the shared limit",
       {{"mainDeck", {entry(idOf("brannoc"), 2)}},
        {"champion", {entry(idOf("brannoc"), 1)}},
        {"sideboard", {entry(idOf("brannoc"), 1)}}},
       "copy-limit"},
      {"two of one battlefield", {{"battlefields", {entry(idOf("misty-ford"), 2)}}}, "copy-limit"},
      {"thirteen runes", {{"runes", {entry(idOf("storm-rune"), 13)}}}, "copy-limit"},
      {"single-copy card twice", {{"mainDeck", {entry(idOf("heart-of-the-forge"), 2)}}}, "copy-limit"},
      {"rune in the main deck", {{"mainDeck", {entry(idOf("storm-rune"), 1)}}}, "zone-not-allowed"},
      {"sideboard-only card in the main deck", {{"mainDeck", {entry(idOf("wardens-reserve"), 1)}}}, "zone-not-allowed"},
      {"unknown card", {{"mainDeck", {entry("kvt-999", 1)}}}, "unknown-card"},
      {"empty deck", Json::object(), "empty-deck"},
  };
  for (const auto& [why, deck, code] : cases) {
    const Json result = validate(server.port(), deck);
    EXPECT_EQ(result["valid"], false) << why;
    ASSERT_FALSE(result["issues"].empty()) << why;
    // These decks are also short of cards, so the broken rule has to be reported ahead of any
    // complaint about zone sizes.
    EXPECT_EQ(result["issues"][0]["code"], code) << why << ": " << result.dump();
  }
  // Bans and unreleased previews are reported under printingIssues with a status, apart from the
  // codes in issues.
  const Json banned = validate(server.port(), {{"mainDeck", {entry(idOf("endless-tithes"), 1)}}});
  EXPECT_EQ(banned["valid"], false);
  EXPECT_EQ(banned["printingIssues"][0]["status"], "banned");
  const Json preview = {{"mainDeck", {entry("kvp-001", 1)}}};
  EXPECT_EQ(validate(server.port(), preview)["printingIssues"][0]["status"], "previewNotReleased");
  // With an event date after its release the preview printing is legal; the one-card deck still falls
  // short of the zone sizes, which is all that is left to say about it.
  const Json released = validate(server.port(), preview, "?regionCode=CN&eventDate=2026-10-01");
  EXPECT_TRUE(released["printingIssues"].empty()) << released.dump();
  for (const auto& issue : released["issues"]) EXPECT_NE(issue["code"], "previewNotReleased") << released.dump();
}

TEST_F(PracticeServerHttp, CardArtIsServedAsPng) {
  const auto art = httpRequest(server.port(), "GET", "/api/card-images/kvt-001");
  ASSERT_EQ(art.status, 200);
  EXPECT_EQ(art.header("content-type"), "image/png");
  EXPECT_EQ(art.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto alternate = httpRequest(server.port(), "GET", "/api/card-images/kvt-006a");
  EXPECT_EQ(alternate.status, 200);
  // The alternate printing needs artwork of its own; falling back to the standard picture would
  // make the two bodies equal.
  EXPECT_NE(alternate.body, httpRequest(server.port(), "GET", "/api/card-images/kvt-006").body);
  // %2F is an encoded slash, so the decoded id would be a path leading upwards. It must find
  // nothing.
  EXPECT_EQ(httpRequest(server.port(), "GET", "/api/card-images/..%2Fetc").status, 404);
}

TEST_F(PracticeServerHttp, CorsAnswersTheClientOriginsOnly) {
  const std::vector<std::pair<std::string, bool>> origins = {
      {"lumenfall://app", true},           {"http://127.0.0.1:4173", true},   {"http://localhost:3000", true},
      {"http://localhost", true},          {"https://127.0.0.1:4173", false}, {"http://example.com", false},
      {"http://localhost.evil:80", false}, {"lumenfall://other", false},
  };
  for (const auto& [origin, allowed] : origins) {
    const auto get = httpRequest(server.port(), "GET", "/api/cards", "", {{"origin", origin}});
    // header() gives an empty string for an absent header, so a refused origin must not be named
    // in the reply. An allowed one is echoed back exactly.
    EXPECT_EQ(get.header("access-control-allow-origin"), allowed ? origin : "") << origin;
    const auto preflight = httpRequest(server.port(), "OPTIONS", "/api/issue-reports", "",
                                       {{"origin", origin},
                                        {"access-control-request-method", "POST"},
                                        {"access-control-request-headers", "content-type"}});
    EXPECT_EQ(preflight.status, allowed ? 204 : 403) << origin;
    if (allowed) {
      EXPECT_EQ(preflight.header("access-control-allow-headers"), "content-type");
    }
  }
}

// Sends the app's origin so that refusals, too, can be checked for the CORS header, without which
// a browser would keep the reply from the page.
HttpReply postReport(const RunningServer& server, const std::string& body) {
  return httpRequest(server.port(), "POST", "/api/issue-reports", body,
                     {{"content-type", kJson}, {"origin", "lumenfall://app"}});
}

TEST(PracticeServerHttpReports, IssueReportsAnswerSizeAndCapacity) {
  auto options = RunningServer::quietOptions();
  options.issueReports.maxReportBytes = 4096;
  options.issueReports.maxReports = 2;
  RunningServer server(options);
  // The order is part of the test. Report 1 is kept, its retry adds nothing, and the 5000
  // characters of report 2 are over 4096 bytes. The two bad bodies take no place either, so report
  // 3 is the second of two and report 4 finds the store full.
  const std::vector<std::pair<std::string, int>> posts = {
      {report(reportId(1)), 201},
      {report(reportId(1)), 200},        // a retry of a kept report
      {report(reportId(2), 5000), 413},  // too large
      {"{not json", 400},
      {report("NOT-A-UUID"), 400},
      {report(reportId(3)), 201},
      {report(reportId(4)), 503},  // two kept already
  };
  for (const auto& [body, status] : posts) {
    const auto reply = postReport(server, body);
    EXPECT_EQ(reply.status, status) << body.substr(0, 80);
    EXPECT_EQ(reply.header("access-control-allow-origin"), "lumenfall://app") << status;
  }
  // Collecting hands over the reports in the order they were kept, 1 then 3, and empties the
  // store. Report 4 then gets 201 and not 200, so its earlier refusal did not count as keeping it.
  const auto collected = httpRequest(server.port(), "POST", "/api/issue-reports/collect");
  ASSERT_EQ(collected.json()["reports"].size(), 2u);
  EXPECT_EQ(collected.json()["reports"][1]["reportId"], reportId(3));
  EXPECT_EQ(postReport(server, report(reportId(4))).status, 201) << "collecting makes room again";
}

TEST(PracticeServerHttpReports, TooManyReportsInAShortTimeAreRefused) {
  auto options = RunningServer::quietOptions();
  options.issueReports.maxPerWindow = 2;
  RunningServer server(options);
  EXPECT_EQ(postReport(server, report(reportId(1))).status, 201);
  EXPECT_EQ(postReport(server, report(reportId(2))).status, 201);
  const auto limited = postReport(server, report(reportId(3)));
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(limited.header("retry-after").empty());
  // The window is still used up here, so a known id has to be recognised before the limit is
  // applied.
  EXPECT_EQ(postReport(server, report(reportId(1))).status, 200) << "a retry of a kept report is not limited";
}

TEST_F(PracticeServerHttp, MalformedAndOversizedRequestsAreRefused) {
  // Broken JSON and a zone of the wrong type are 400, unlike a well-formed illegal deck. A known
  // path with the wrong method is 405, an unknown path 404.
  EXPECT_EQ(httpRequest(server.port(), "POST", "/api/decks/validate", "{\"deck\":").status, 400);
  EXPECT_EQ(httpRequest(server.port(), "POST", "/api/decks/validate", R"({"deck":{"mainDeck":5}})").status, 400);
  EXPECT_EQ(httpRequest(server.port(), "GET", "/api/decks/validate").status, 405);
  EXPECT_EQ(httpRequest(server.port(), "GET", "/api/nothing").status, 404);
  EXPECT_EQ(rawExchange(server.port(), "NONSENSE\r\n\r\n").rfind("HTTP/1.1 400", 0), 0u);
  // The body is 3 MiB, 3145728 bytes. The refusal must still carry the CORS header so that the
  // client can read it, and must announce that the connection closes.
  const std::string huge(3 * 1024 * 1024, 'x');
  const auto tooBig = httpRequest(server.port(), "POST", "/api/issue-reports", huge, {{"origin", "lumenfall://app"}});
  EXPECT_EQ(tooBig.status, 413);
  EXPECT_EQ(tooBig.header("access-control-allow-origin"), "lumenfall://app");
  EXPECT_EQ(tooBig.header("connection"), "close");
  EXPECT_EQ(httpRequest(server.port(), "GET", "/api/cards").status, 200) << "the server keeps serving";
}

}  // namespace
}  // namespace lumenfall::server::testing
