/*
 * Checks the panel for locally stored card images by driving a prefetch controller through a fake
 * host bridge. Tests emit a progress payload or script a bridge answer, then build the panel again
 * and look for nodes by role, name or text. Clicks on pause and resume arrive as counters in the
 * fixture, so the tests check the callbacks without a real download. The last test swaps the
 * bridge for null and expects an empty node.
 */
#include "client/app/settings/card_image_panel.h"

#include <gtest/gtest.h>

#include "client/core/allowed_image_origin.h"
#include "client/platform/fake/fake_host_bridge.h"
#include "client/ui/query.h"

namespace lumenfall::app {
namespace {

using core::Json;

class CardImagePanelTest : public ::testing::Test {
 protected:
  // The single catalogue entry doesn't limit the tests: the totals of 10 and 3 shown later come
  // from the emitted payloads.
  CardImagePanelTest() : controller_(&bridge_, {{"LF01-001", std::string(kAllowedImageOrigin) + "/a.png"}}, [] {}) {}

  void progress(const char* payload) { bridge_.emit("card-images-progress", Json::parse(payload)); }
  ui::Node view() {
    return cardImagePanel(
        controller_, [this] { ++pauses_; }, [this] { ++resumes_; });
  }
  std::string statusText() {
    // The tree needs a named local, because the search returns pointers into it that are read on
    // the following lines.
    const ui::Node panel = view();
    const auto found = ui::findAllByRole(panel, "status");
    return found.empty() ? "" : ui::textContent(*found.front());
  }
  bool hasButton(const char* name) {
    const ui::Node panel = view();
    return ui::findByRole(panel, "button", name) != nullptr;
  }

  // Must stay declared before the controller: members are built in declaration order and the
  // controller takes this object's address. Destruction runs in reverse, so the bridge also
  // outlives it.
  platform::FakeHostBridge bridge_;
  cards::CardImagePrefetchController controller_;
  int pauses_ = 0;
  int resumes_ = 0;
};

TEST_F(CardImagePanelTest, WaitsForTheCatalogue) {
  const ui::Node panel = view();
  EXPECT_NE(ui::findByRole(panel, "heading", "本地卡图"), nullptr);
  EXPECT_TRUE(
      ui::containsText(panel, "把官方卡图原图下载到本机；已下载的卡图不再从网络读取，未下载的先临时在线显示。"));
  EXPECT_EQ(statusText(), "等待卡牌目录加载后开始下载。");
  // Before a progress report there is no total to measure against, so no bar is expected.
  EXPECT_TRUE(ui::findAll(panel, [](const ui::Node& n) { return n.tag == "progress"; }).empty());
}

TEST_F(CardImagePanelTest, RunningShowsProgressAndPause) {
  progress(R"({"total":10,"cached":4,"failed":1,"running":true,"cancelled":false})");
  EXPECT_EQ(statusText(), "已下载 4 / 10 张，失败 1 张");
  const ui::Node panel = view();
  const auto bars = ui::findAll(panel, [](const ui::Node& n) { return n.tag == "progress"; });
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(*bars.front()->attr("max"), "10");
  EXPECT_EQ(*bars.front()->attr("value"), "4");
  EXPECT_EQ(*bars.front()->attr("aria-label"), "本地卡图下载进度");
  EXPECT_TRUE(ui::containsText(panel, "正在后台下载官方原图……"));
  ui::click(*ui::findByRole(panel, "button", "暂停下载"));
  EXPECT_EQ(pauses_, 1);
}

struct NoteCase {
  const char* payload;
  const char* note;    // empty: none
  const char* button;  // empty: none
};

TEST_F(CardImagePanelTest, NoteAndButtonFollowTheProgress) {
  // The second case is the subtle one: with 3 of 3 cached, completeness wins over running being
  // true, so neither button is offered.
  const NoteCase cases[] = {
      {R"({"total":3,"cached":3,"failed":0,"running":false,"cancelled":false})",
       "全部卡图已保存在本机，之后直接读取本地文件。", ""},
      {R"({"total":3,"cached":3,"failed":0,"running":true,"cancelled":false})",
       "全部卡图已保存在本机，之后直接读取本地文件。", ""},
      {R"({"total":3,"cached":1,"failed":0,"running":false,"cancelled":true})", "已暂停。", "继续下载"},
      {R"({"total":3,"cached":2,"failed":1,"running":false,"cancelled":false})",
       "部分卡图下载失败，可点击“继续下载”重试。", "继续下载"},
  };
  for (const NoteCase& c : cases) {
    progress(c.payload);
    const ui::Node panel = view();
    EXPECT_TRUE(ui::containsText(panel, c.note)) << c.payload;
    EXPECT_EQ(hasButton("暂停下载"), false) << c.payload;
    EXPECT_EQ(hasButton("继续下载"), std::string(c.button) == "继续下载") << c.payload;
  }
  // Relies on the last case still being in force: 2 of 3 cached, 1 failed and stopped, which
  // offers the resume button. A case without that button placed last would make this dereference
  // null.
  ui::click(*ui::findByRole(view(), "button", "继续下载"));
  EXPECT_EQ(resumes_, 1);
}

TEST_F(CardImagePanelTest, FailedStartIsAnAlert) {
  bridge_.answerNext({false, nullptr, "app data directory unavailable: no home"});
  const ui::Node panel = view();
  const auto alerts = ui::findAllByRole(panel, "alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(ui::textContent(*alerts.front()), "app data directory unavailable: no home");
}

TEST(CardImagePanelWithoutBridge, IsNotShown) {
  cards::CardImagePrefetchController controller(nullptr, {}, [] {});
  const ui::Node panel = cardImagePanel(
      controller, [] {}, [] {});
  // Without a bridge the panel is still a node, but an empty text node, so a caller can insert it
  // unconditionally.
  EXPECT_TRUE(panel.isText());
  EXPECT_TRUE(panel.text.empty());
}

}  // namespace
}  // namespace lumenfall::app
