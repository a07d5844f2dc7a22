// Issue reports: the report document, its address, and the page a player fills in and sends.
#include <gtest/gtest.h>

#include "client/app/diagnostics/issue_report.h"
#include "client/app/diagnostics/issue_report_view.h"
#include "client/core/compact_json.h"
#include "client/core/match_log.h"
#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/fake/scripted_http.h"
#include "client/platform/fake/seeded_random.h"
#include "client/ui/query.h"

namespace lumenfall::app {
namespace {

using core::Json;

TEST(IssueReportTest, SubmissionAddress) {
  struct Case {
    std::string_view typed;
    std::optional<std::string_view> base;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"  127.0.0.1:8787  ", "http://127.0.0.1:8787"},
      {"wss://Play.Example.com/ws", "https://play.example.com"},
      {"ws://host:9000/ws/", "http://host:9000"},
      {"https://host/base/WS?x=1#f", "https://host/base"},
      {"http://host/api/cards", "http://host"},
      {"http://host/game/API/Cards/", "http://host/game"},
      {"http://host/api/cards/extra/", "http://host/api/cards/extra"},
      {"http://host/", "http://host"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"ftp://host", std::nullopt},
      {"http://", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto base = issueReportBase(c.typed);
    EXPECT_EQ(base.has_value(), c.base.has_value()) << c.typed;
    // Both sides are dereferenced only when both have a value; a disagreement has already been
    // reported by the line above.
    if (base && c.base) {
      EXPECT_EQ(*base, *c.base) << c.typed;
    }
  }
}

TEST(IssueReportTest, PlatformFromTheBrowsersWords) {
  struct Case {
    bool insideHost;
    std::string_view userAgent;
    std::string_view platform;
    std::string_view expected;
  };
  // Outside the host the answer is "web" whatever the browser says. Inside it, either of the two
  // strings is enough, letter case does not matter ("WIN32"), and words that fit no known system
  // fall back to "web".
  const Case cases[] = {
      {false, "Mozilla/5.0 (Windows NT 10.0)", "Win32", "web"},
      {true, "Mozilla/5.0 (Windows NT 10.0)", "", "desktop-windows"},
      {true, "", "WIN32", "desktop-windows"},
      {true, "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "", "desktop-macos"},
      {true, "", "MacIntel", "desktop-macos"},
      {true, "Mozilla/5.0 (X11; Linux x86_64)", "Linux x86_64", "desktop-linux"},
      {true, "something", "", "web"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reportPlatform(c.insideHost, c.userAgent, c.platform), c.expected) << c.userAgent << c.platform;
  }
}

// All ones and all zeros together show that the fixed bits are both set and cleared: the version
// digit becomes 4 from f and from 0, and the variant digit becomes b from f and 8 from 0. The
// other digits pass through unchanged.
TEST(IssueReportTest, UuidFromRandomBytesCarriesVersionAndVariant) {
  std::array<std::uint8_t, 16> bytes;
  bytes.fill(0xFF);
  EXPECT_EQ(uuidFromBytes(bytes), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  bytes.fill(0);
  EXPECT_EQ(uuidFromBytes(bytes), "00000000-0000-4000-8000-000000000000");
}

// Input chosen so that each rule has something to act on: a title with leading blanks, a secret
// and too much length, a description with a secret between a blank start and a line end, and a
// room id of blanks only.
IssueReportContent sampleContent() {
  IssueReportContent content;
  content.reportId = "00000000-0000-4000-8000-000000000001";
  content.createdAt = "2023-11-14T22:13:20.000Z";
  content.title = "  卡住了 token=abc " + std::string(200, 'x');
  content.description = "  步骤 password=hunter2\n";
  content.platform = "web";
  content.userAgent = "UA";
  content.serverUrl = "http://127.0.0.1:8787";
  content.locale = "zh-CN";
  content.playerName = "阿尔";
  content.roomId = "   ";
  content.playerId = "p-1";
  return content;
}

TEST(IssueReportTest, BuildsARedactedBoundedReport) {
  IssueReportContent content = sampleContent();
  core::LogEntry entry;
  entry.at = "2023-11-14T22:13:20.000Z";
  entry.level = core::LogLevel::Error;
  entry.source = "window";
  entry.message = "boom";
  // As compact JSON this is 9 bytes before the text, 9000 of text and 2 after it, which gives the
  // 9011 expected as originalBytes below.
  entry.data = Json{{"blob", std::string(9000, 'x')}};
  content.clientLog = {entry};
  const Json report = buildIssueReport(content);

  EXPECT_EQ(report["schemaVersion"], 1);
  // The bound holds after redaction: "[redacted]" is seven units longer than "abc", so cutting
  // first and redacting later would leave more than 120.
  EXPECT_EQ(core::utf16Length(report["title"].get<std::string>()), 120u);
  EXPECT_TRUE(report["title"].get<std::string>().starts_with("卡住了 token=[redacted] xx"));
  // Unlike the title, the description keeps its leading blanks and its line end; only the secret
  // is replaced.
  EXPECT_EQ(report["description"], "  步骤 password=[redacted]\n");
  EXPECT_EQ(report["client"], Json::parse(R"({"appVersion":"0.1.0","platform":"web","userAgent":"UA",)"
                                          R"("serverUrl":"http://127.0.0.1:8787","locale":"zh-CN"})"));
  // Comparing the whole object shows that the blank roomId is left out, not sent as an empty
  // string or null.
  EXPECT_EQ(report["player"], Json::parse(R"({"name":"阿尔","playerId":"p-1"})"));
  EXPECT_EQ(report["clientLog"][0]["data"], Json::parse(R"({"diagnosticDataTruncated":true,"originalBytes":9011})"));
  EXPECT_TRUE(report["matchLog"].is_null());
}

// Covers both stages of clipping: first a client log that is far too large beside a small match
// log, then a match log that is too large by itself.
TEST(IssueReportTest, ClipsToTwoMebibytesFromTheOldestEntries) {
  IssueReportContent content = sampleContent();
  for (int i = 0; i < 2000; ++i) {
    core::LogEntry entry;
    entry.at = "2023-11-14T22:13:20.000Z";
    entry.level = core::LogLevel::Warn;
    entry.source = "console";
    entry.message = "entry " + std::to_string(i);
    // Each entry carries about 8 KB, below the size at which its data would be swapped for a
    // marker. The 2000 entries come to some 16 MB, so most of them have to go.
    entry.data = Json{{"blob", std::string(8000, 'd')}};
    content.clientLog.push_back(std::move(entry));
  }
  // The innermost extra pair of braces makes "entries" an array with one object in it; without
  // that pair it would become the object itself.
  Json matchLog = {{"roomId", "r"},     {"matchId", nullptr},
                   {"protocol", "v2"},  {"viewerPlayerId", nullptr},
                   {"capturedAt", "x"}, {"entries", {{{"at", "x"}, {"kind", "event"}, {"payload", Json::object()}}}}};
  content.matchLog = matchLog;
  Json report = buildIssueReport(content);
  ASSERT_TRUE(clipIssueReport(report));
  EXPECT_LE(core::compactJson(report).size(), kReportMaxBytes);
  EXPECT_LT(report["clientLog"].size(), 2000u);
  // About 250 entries of this size fit in two mebibytes, so a count of 200 or less would mean that
  // far more was cut than needed.
  EXPECT_GT(report["clientLog"].size(), 200u);
  // The newest entry is still last, so the cut was made at the old end.
  EXPECT_EQ(report["clientLog"].back()["message"], "entry 1999");
  // Shortening the client log was enough, so the match log keeps its entry.
  EXPECT_EQ(report["matchLog"]["entries"].size(), 1u);

  // A description cannot make a report too large (it is bounded), but a huge match log payload list
  // is dropped after the client log.
  IssueReportContent heavy = sampleContent();
  Json entries = Json::array();
  // Sixty payloads of 60000 characters make about 3.6 MB, and this report has no client log to
  // give up, so the match entries themselves must be cut.
  for (int i = 0; i < 60; ++i)
    entries.push_back({{"kind", "projection"}, {"payload", {{"b", std::string(60000, 'p')}}}});
  heavy.matchLog = Json{{"roomId", "r"}, {"entries", entries}};
  Json heavyReport = buildIssueReport(heavy);
  ASSERT_TRUE(clipIssueReport(heavyReport));
  EXPECT_LE(core::compactJson(heavyReport).size(), kReportMaxBytes);
  EXPECT_LT(heavyReport["matchLog"]["entries"].size(), 60u);
}

// Holds the page together with the fakes it talks to. Tests act through the rendered tree, then
// move the HTTP fake or the timers by hand, so an answer or a timeout comes exactly when a test
// asks for it.
struct PageFixture {
  PageFixture() {
    // A fixed clock, in milliseconds, keeps log times independent of when the test runs.
    log.setClock([] { return 1'700'000'000'000.0; });
  }

  // Renders from the current page and context each time, so a test may change context and see it
  // in the next call. The nodes of the previous tree are gone after that.
  const ui::Node& view() {
    tree = issueReportView(page, context, [] {});
    return tree;
  }
  // Finds the button by role alone, because its name changes while a report is being sent. It
  // renders anew, which ends the life of node pointers a test took earlier.
  const ui::Node& button() {
    const auto buttons = ui::findAllByRole(view(), "button");
    EXPECT_EQ(buttons.size(), 1u);
    return *buttons.front();
  }
  // The field labelled `label` ("标题" or "描述"), found through its label as a screen reader would.
  void type(std::string_view label, std::string text) {
    const auto labels = ui::findAll(view(), [label](const ui::Node& node) {
      return node.tag == "label" && ui::textContent(node).starts_with(label);
    });
    ASSERT_EQ(labels.size(), 1u) << label;
    // The id is copied out of the label, and the field is then looked up in tree, not in a new
    // view(), so label and field belong to the same render.
    const std::string fieldId = *labels.front()->attr("for");
    const auto fields = ui::findAll(tree, [&fieldId](const ui::Node& node) {
      const auto* id = node.attr("id");
      return id && *id == fieldId && (node.tag == "input" || node.tag == "textarea");
    });
    ASSERT_EQ(fields.size(), 1u) << label;
    ui::input(*fields.front(), std::move(text));
  }
  // Submits the form directly instead of pressing the button. That lets a test submit while the
  // button is disabled and reach the page's own check for a report already in flight.
  void submit() {
    const auto* form = ui::findByRole(view(), "form", "问题描述");
    ASSERT_NE(form, nullptr);
    ui::submit(*form);
  }
  // Needs at least one request to have been made; it reads the body of the latest.
  Json lastPosted() const { return Json::parse(http.requests.back().body); }
  // Looks for an alert before a status, so a failure wins if both are present. Gives an empty
  // string when neither is shown.
  std::string outcome() {
    for (const char* role : {"alert", "status"}) {
      const auto nodes = ui::findAllByRole(view(), role);
      if (!nodes.empty()) return ui::textContent(*nodes.front());
    }
    return {};
  }

  platform::MemoryStorage storage;
  platform::ScriptedHttp http;
  platform::ManualTimers timers;
  platform::SeededRandom random;
  core::ClientLog log;
  // Declared after the services it is built from, so they exist before the page is constructed and
  // are destroyed after it.
  IssueReportPage page{IssueReportServices{&storage, http, timers, random, log, {"UA", "Linux", "zh-CN"}, false},
                       nullptr};
  IssueReportContext context{"ws://127.0.0.1:8787/ws", "阿尔", std::nullopt, std::nullopt, false};
  ui::Node tree;
};

TEST(IssueReportPageTest, ShowsTheFormAndWhatGoesWithTheReport) {
  PageFixture f;
  // Written before the first render, so the side panel has one client entry to count and preview.
  f.log.write(core::LogLevel::Warn, "console", "slow frame");
  const ui::Node& view = f.view();
  EXPECT_TRUE(ui::containsText(view, "报告先进入游戏服务器的内存队列；服务重启后，尚未拉取的报告会丢失。"));
  EXPECT_TRUE(ui::containsText(view, "0/120"));
  EXPECT_TRUE(ui::containsText(view, "0/4000"));
  EXPECT_TRUE(ui::containsText(view, "提交到 http://127.0.0.1:8787"));
  EXPECT_TRUE(ui::isDisabled(f.button()));
  EXPECT_EQ(ui::accessibleName(f.button()), "提交报告");
  const auto* side = ui::findByRole(f.view(), "complementary", "随报告提交的日志");
  ASSERT_NE(side, nullptr);
  EXPECT_TRUE(ui::containsText(*side, "将附带的内容"));
  EXPECT_TRUE(ui::containsText(*side, "客户端日志 1 条"));
  EXPECT_TRUE(ui::containsText(*side, "当前未在对局中，不附带对局日志。"));
  EXPECT_TRUE(ui::containsText(*side, "展开预览前几条"));
  EXPECT_TRUE(ui::containsText(*side, "slow frame"));
  // Outside a match the sentence above stands in place of the note for an empty match log.
  EXPECT_FALSE(ui::containsText(*side, "暂无对局日志"));

  // Blanks alone do not count as a title, so the button stays disabled.
  f.type("标题", "   ");
  EXPECT_TRUE(ui::isDisabled(f.button()));
  f.type("标题", "  画面卡住 ");
  f.type("描述", "打开后 password=1");
  EXPECT_FALSE(ui::isDisabled(f.button()));
  // The title counter ignores the surrounding blanks: four characters, although seven were typed.
  EXPECT_TRUE(ui::containsText(f.view(), "4/120"));
  // The description is counted as typed, before redaction: three characters, a blank and the ten
  // of "password=1" make 14.
  EXPECT_TRUE(ui::containsText(f.view(), "14/4000"));
}

TEST(IssueReportPageTest, SendsOnceAndKeepsTheIdAcrossRetries) {
  PageFixture f;
  f.type("标题", "  画面卡住 ");
  f.type("描述", "打开后 password=hunter2");
  f.submit();
  ASSERT_EQ(f.http.requests.size(), 1u);
  const auto& request = f.http.requests.back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://127.0.0.1:8787/api/issue-reports");
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{{"content-type", "application/json"}}));
  // The posted copy is trimmed and redacted; the checks near the end show that the page still
  // holds the text as typed.
  const Json first = f.lastPosted();
  EXPECT_EQ(first["title"], "画面卡住");
  EXPECT_EQ(first["description"], "打开后 password=[redacted]");
  EXPECT_EQ(first["client"]["serverUrl"], "http://127.0.0.1:8787");
  EXPECT_EQ(first["client"]["platform"], "web");
  EXPECT_TRUE(first["matchLog"].is_null());
  EXPECT_EQ(ui::accessibleName(f.button()), "正在提交…");
  EXPECT_TRUE(ui::isDisabled(f.button()));
  f.submit();  // while one is in flight: nothing
  EXPECT_EQ(f.http.requests.size(), 1u);

  // Ends the request in flight with a network error, which frees the page for another attempt.
  f.http.failNetwork();
  EXPECT_EQ(f.outcome(), "网络错误，无法连接当前游戏服务器，请检查网络后重试。 可保留内容后重试。");
  f.submit();
  ASSERT_EQ(f.http.requests.size(), 2u);
  // The retry carries the same reportId, so both attempts name one report.
  EXPECT_EQ(f.lastPosted()["reportId"], first["reportId"]);

  // The id in the answer is "x", yet the page shows the first eight characters of the id it sent
  // itself.
  f.http.respond(201, R"({"reportId":"x"})");
  const std::string id = first["reportId"].get<std::string>();
  EXPECT_EQ(f.outcome(), "已提交，编号 " + id.substr(0, 8));
  EXPECT_EQ(f.page.title(), "  画面卡住 ");
  EXPECT_EQ(f.page.description(), "打开后 password=hunter2");
  f.submit();
  ASSERT_EQ(f.http.requests.size(), 3u);
  // Success ends the use of that id: submitting the same text again counts as a new report.
  EXPECT_NE(f.lastPosted()["reportId"], first["reportId"]);
}

TEST(IssueReportPageTest, ShowsEachAnswerOfTheService) {
  struct Case {
    int status;
    std::string_view message;
  };
  const Case cases[] = {
      {413, "报告超过服务器允许的大小，请缩短描述后重试。"}, {429, "提交过于频繁，请稍后再试。"},
      {503, "问题上报服务暂不可用，请稍后重试。"},           {500, "服务器未能接收报告（HTTP 500），请稍后重试。"},
      {404, "服务器未能接收报告（HTTP 404），请稍后重试。"},
  };
  for (const auto& c : cases) {
    // A new fixture for each status, so no message or report id carries over from the previous
    // case.
    PageFixture f;
    f.type("标题", "问题");
    f.submit();
    f.http.respond(c.status, "{}");
    EXPECT_EQ(f.outcome(), std::string(c.message) + " 可保留内容后重试。") << c.status;
    EXPECT_NE(ui::findAllByRole(f.view(), "alert").size(), 0u);
    // After a refusal the button works again, since the title is still filled in.
    EXPECT_FALSE(ui::isDisabled(f.button()));
  }
}

TEST(IssueReportPageTest, TimesOutAfter15Seconds) {
  PageFixture f;
  f.type("标题", "问题");
  f.submit();
  // Stops one millisecond short of the limit, so this step and the next pin the timeout to exactly
  // 15000 ms.
  f.timers.advance(14999);
  EXPECT_TRUE(f.page.submitting());
  f.timers.advance(1);
  EXPECT_FALSE(f.page.submitting());
  EXPECT_EQ(f.outcome(), "网络错误，无法连接当前游戏服务器，请检查网络后重试。 可保留内容后重试。");
  f.http.respond(201, "{}");  // the late answer changes nothing
  EXPECT_EQ(f.outcome(), "网络错误，无法连接当前游戏服务器，请检查网络后重试。 可保留内容后重试。");
}

TEST(IssueReportPageTest, AnInvalidAddressSendsNothing) {
  PageFixture f;
  // The page shows an address it cannot use just as it was typed; the refusal comes only on
  // submitting.
  f.context.serverAddress = "ftp://example.com";
  EXPECT_TRUE(ui::containsText(f.view(), "提交到 ftp://example.com"));
  // With a title in place, the address is the only thing left that can stop the report.
  f.type("标题", "问题");
  f.submit();
  EXPECT_TRUE(f.http.requests.empty());
  EXPECT_EQ(f.outcome(), "当前服务地址无效，无法提交报告。 可保留内容后重试。");
}

TEST(IssueReportPageTest, AttachesTheMatchLogOfTheRoomInPlay) {
  PageFixture f;
  core::MatchLogAppend entry;
  entry.roomId = "room-7";
  entry.kind = "projection";
  entry.payload = {{"token", "t"}};
  core::appendMatchLog(&f.storage, entry, 1'700'000'000'000.0);
  // The context names no room, so the page has to learn from this stored value whose log to
  // attach.
  core::setActiveMatchRoom(&f.storage, "room-7");
  f.context.inMatch = true;
  const auto* side = ui::findByRole(f.view(), "complementary", "随报告提交的日志");
  ASSERT_NE(side, nullptr);
  EXPECT_TRUE(ui::containsText(*side, "对局日志 1 条（房间 room-7）"));
  EXPECT_TRUE(ui::containsText(*side, "projection"));
  EXPECT_TRUE(ui::containsText(*side, "暂无客户端日志"));

  f.type("标题", "对局中断");
  f.submit();
  const Json report = f.lastPosted();
  EXPECT_EQ(report["player"]["roomId"], "room-7");
  EXPECT_EQ(report["matchLog"]["roomId"], "room-7");
  // The value is redacted because of its key; "t" alone would give nothing away.
  EXPECT_EQ(report["matchLog"]["entries"][0]["payload"]["token"], "[redacted]");

  f.context.roomId = "room-8";  // a given room without a log attaches none
  EXPECT_TRUE(ui::containsText(f.view(), "当前未在对局中，不附带对局日志。"));
}

}  // namespace
}  // namespace lumenfall::app
