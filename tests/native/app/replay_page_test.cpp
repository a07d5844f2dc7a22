// The replay page as the player meets it: the list, the timeline with its steps and timed playback,
// the frame summary, the compact v2 table and the focus layer.
#include <gtest/gtest.h>

#include "client/app/replays/replay_page.h"
#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/memory_storage.h"
#include "client/ui/query.h"
#include "tests/native/duel/duel_fixtures.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::app {
namespace {

using core::Json;
using ui::containsText;
using ui::findByRole;

// Writes the same version into the frame and its pending choice so that the two agree. Different
// versions also make otherwise equal frames distinct.
Json v2Frame(int stateVersion, const char* phase = "main") {
  Json frame = v2::testing::baseProjection();
  frame["stateVersion"] = stateVersion;
  frame["pendingChoice"]["stateVersion"] = stateVersion;
  frame["phase"] = phase;
  return frame;
}

// Leaves the fifth member empty and puts the frames in the last one, which marks the recording as
// protocol v2.
v2::ReplayRecording v2Recording(std::string id, std::vector<Json> frames) {
  return {std::move(id), "room-1", "晨星 vs 暮影", "2026-12-17T00:00:00.000Z", {}, std::move(frames)};
}

// The mirror of v2Recording: the frames go in the fifth member and the last one has no value,
// which makes the page label the recording 旧对局.
v2::ReplayRecording legacyRecording(std::string id, std::vector<Json> frames) {
  return {std::move(id), "room-2", "晨星 vs 暮影", "2026-12-17T00:00:00.000Z", std::move(frames), std::nullopt};
}

class ReplayPageTest : public ::testing::Test {
 protected:
  ReplayPageTest() : page(&storage, timers, [this] { ++changes; }) {}

  // Renders the page again and replaces the kept tree. Node pointers and references taken from an
  // earlier render must not be used after this call.
  const ui::Node& view(std::optional<ui::Node> table = std::nullopt) {
    tree = replayPageView(page, std::move(table));
    return tree;
  }
  // Renders first, then returns a reference into the new tree, valid until the next render. A
  // missing button records a failure and yields an empty node, so the test goes on without
  // dereferencing null.
  const ui::Node& button(std::string_view name) {
    const ui::Node* found = findByRole(view(), "button", name);
    EXPECT_NE(found, nullptr) << name;
    static const ui::Node none;
    return found ? *found : none;
  }
  // Renders again, so it reads the current frame. It gives an empty string when the page has no
  // counter to show.
  std::string counter() {
    view();
    const auto found =
        ui::findAll(tree, [](const ui::Node& n) { return n.attr("class") && *n.attr("class") == "replay-counter"; });
    return found.empty() ? "" : ui::textContent(*found.front());
  }

  // The page is built from the storage and the timers, so both are declared before it; members are
  // constructed in this order and destroyed in reverse.
  platform::MemoryStorage storage;
  platform::ManualTimers timers;
  int changes = 0;
  ReplayPage page;
  ui::Node tree;
};

// The fraction is dropped and the result kept inside the recording: of 5 frames, 7.9 gives 4 and
// -3 gives 0. No frames or a NaN give 0. In C++ converting 1e300 straight to an integer type is
// undefined, so that case depends on clamping first.
TEST(ReplayFrames, TheFrameIndexIsTruncatedAndClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [count, index, effective] : std::vector<std::tuple<std::size_t, double, std::size_t>>{
           {5, 7.9, 4}, {5, -3, 0}, {5, 2.7, 2}, {0, 3, 0}, {5, nan, 0}, {5, 1e300, 4}}) {
    EXPECT_EQ(effectiveFrameIndex(count, index), effective) << count << " " << index;
  }
}

TEST_F(ReplayPageTest, AnEmptyLibraryInvitesAMatchAndAChosenRecordingShowsItsTimeline) {
  EXPECT_TRUE(containsText(view(), "还没有本机回放。完成或保存一场对局后，这里会显示可回看的画面记录。"));
  EXPECT_TRUE(containsText(tree, "请选择左侧的一场回放，以查看它的画面时间轴。"));
  EXPECT_TRUE(containsText(tree, "0 / 10"));

  ASSERT_TRUE(page.save(v2Recording("v2:a", {v2Frame(7), v2Frame(8, "combat"), v2Frame(9)})));
  EXPECT_TRUE(containsText(view(), "已保存本机当前视角回放。"));
  EXPECT_EQ(counter(), "第 1 / 3 帧");
  // Nothing was clicked, yet the button is pressed: saving a recording also selects it. The
  // reference stays usable through the checks below because they read the same tree without
  // rendering.
  const ui::Node& open = button("查看回放 晨星 vs 暮影");
  EXPECT_EQ(*open.attr("aria-pressed"), "true");
  EXPECT_TRUE(containsText(open, "房间 room-1 · 3 帧"));
  EXPECT_TRUE(containsText(open, "协议 v2"));
  EXPECT_TRUE(containsText(tree, "回放协议：协议 v2 · 仅包含该玩家当时收到的投影"));
  const ui::Node* summary = findByRole(tree, "list", "当前帧摘要");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(ui::textContent(*summary), "阶段主阶段回合3回合玩家晨星优先权晨星可见操作3 / 3视角晨星");

  // The combat phase is not a phase the summary names; the v2 table does.
  ui::click(button("下一帧"));
  EXPECT_TRUE(containsText(*findByRole(view(), "list", "当前帧摘要"), "未知阶段（combat）"));
  EXPECT_TRUE(containsText(*findByRole(tree, "region", "协议 v2 回放牌桌"), "战斗 · 第 3 回合"));

  // Reloaded from storage, the recording is still there.
  ReplayPage again(&storage, timers, [] {});
  EXPECT_EQ(again.library().recordings.size(), 1u);

  // A page reads the library when it is first needed, not when the application builds it at start
  // (checking every kept frame took seconds of a start).
  ReplayPage later(&storage, timers, [] {});
  // The second recording is saved after this last page was built. A page that read the store in
  // its constructor would hold one recording here, not two.
  ASSERT_TRUE(again.save(v2Recording("v2:b", {v2Frame(7)})));
  EXPECT_EQ(later.library().recordings.size(), 2u);
}

// With three frames, nothing moves at 899 ms, the second frame shows at 900 and the third at 1800.
// Reaching the last frame ends playback without another tick.
TEST_F(ReplayPageTest, PlaybackStepsEvery900MsAndStopsAtTheLastFrame) {
  ASSERT_TRUE(page.save(v2Recording("v2:a", {v2Frame(7), v2Frame(8), v2Frame(9)})));
  EXPECT_TRUE(ui::isDisabled(button("上一帧")));
  ui::click(button("开始播放"));
  EXPECT_NE(findByRole(view(), "button", "暂停播放"), nullptr);
  timers.advance(899);
  EXPECT_EQ(counter(), "第 1 / 3 帧");
  timers.advance(1);
  EXPECT_EQ(counter(), "第 2 / 3 帧");
  timers.advance(900);
  EXPECT_EQ(counter(), "第 3 / 3 帧");
  EXPECT_FALSE(page.playing());
  EXPECT_NE(findByRole(view(), "button", "开始播放"), nullptr);
  EXPECT_TRUE(ui::isDisabled(button("下一帧")));

  // The slider and the step buttons select a frame and stop playback.
  ui::input(*findByRole(view(), "slider", "画面范围"), "0");
  EXPECT_EQ(counter(), "第 1 / 3 帧");
  ui::click(button("开始播放"));
  ASSERT_TRUE(page.playing());
  ui::input(*findByRole(view(), "slider", "画面范围"), "1");
  EXPECT_FALSE(page.playing());
  ui::click(button("开始播放"));
  // Playback had restarted from frame 2, so one step back lands on frame 1.
  ui::click(button("上一帧"));
  EXPECT_FALSE(page.playing());
  EXPECT_EQ(counter(), "第 1 / 3 帧");
  // 2000 ms covers two full steps, so a timer left over from any of the stopped runs would move
  // the counter.
  timers.advance(2000);
  EXPECT_EQ(counter(), "第 1 / 3 帧") << "no step is left pending";
}

// The single frame is both first and last, so neither step has a target and playback has nowhere
// to go. The fixture is still in its preparation phase, and the summary shows a dash for the turn.
TEST_F(ReplayPageTest, AOneFrameRecordingCannotPlayOrStep) {
  ASSERT_TRUE(page.save(legacyRecording("room-2:m-2:p1", {duel::testing::loadFixture(duel::testing::kV2)})));
  EXPECT_TRUE(ui::isDisabled(button("开始播放")));
  EXPECT_TRUE(ui::isDisabled(button("上一帧")));
  EXPECT_TRUE(ui::isDisabled(button("下一帧")));
  const ui::Node* summary = findByRole(view(), "list", "当前帧摘要");
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(containsText(*summary, "阶段准备阶段回合—"));
  EXPECT_TRUE(containsText(tree, "旧对局"));
  EXPECT_TRUE(containsText(tree, "未提供牌桌视图。")) << "a legacy frame needs the shell's duel table";
}

TEST_F(ReplayPageTest, TheV2TableShowsTheViewersHandButOnlyACountOfTheOpponents) {
  ASSERT_TRUE(page.save(v2Recording("v2:a", {v2Frame(7)})));
  const ui::Node* table = findByRole(view(), "region", "协议 v2 回放牌桌");
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(containsText(*findByRole(*table, "region", "我的手牌"), "余烬学徒"));
  const ui::Node* opponent = findByRole(*table, "region", "对手手牌");
  ASSERT_NE(opponent, nullptr);
  // Compares the full text instead of searching in it, so a card name added next to the count
  // would fail the test.
  EXPECT_EQ(ui::textContent(*opponent), "对手手牌4隐藏信息");
  EXPECT_TRUE(containsText(*findByRole(*table, "region", "战场"), "潮汐卫士 · 伤害 1 · 战力 3"));
  EXPECT_TRUE(containsText(*findByRole(*table, "region", "回放事件"), "#5 · card-drawn"));
  EXPECT_TRUE(containsText(*table, "优先权：晨星 · Focus：无"));
}

// The page changes its library only when the write succeeds. A failed save must not add v2:b, and
// a failed deletion must leave v2:a in the list; each has its own notice.
TEST_F(ReplayPageTest, AFailedWriteKeepsTheLibraryAndSaysSo) {
  ASSERT_TRUE(page.save(v2Recording("v2:a", {v2Frame(7)})));
  storage.failWrites = true;
  EXPECT_FALSE(page.save(v2Recording("v2:b", {v2Frame(7)})));
  EXPECT_TRUE(containsText(view(), "回放未能保存，请检查本机存储或记录大小。"));
  EXPECT_EQ(page.library().recordings.size(), 1u);
  ui::click(button("删除回放 晨星 vs 暮影"));
  EXPECT_TRUE(containsText(view(), "回放删除未能保存。"));
  EXPECT_EQ(page.library().recordings.size(), 1u);
  storage.failWrites = false;

  // A recording that fails its check is not saved either, and the page says so rather than "saved".
  const std::string before = storage.entries[std::string(v2::kReplayLibraryKey)];
  v2::ReplayRecording broken = v2Recording("v2:c", {v2Frame(7)});
  // An empty title is enough to fail the check. Writes work again at this point, so the refusal
  // comes from the recording and not from the storage.
  broken.title.clear();
  // Clears the earlier notice, so the message found below must come from this save.
  page.setNotice(std::nullopt);
  EXPECT_FALSE(page.save(std::move(broken)));
  EXPECT_TRUE(containsText(view(), "回放未能保存，请检查本机存储或记录大小。"));
  EXPECT_EQ(page.library().recordings.size(), 1u);
  EXPECT_EQ(storage.entries[std::string(v2::kReplayLibraryKey)], before);

  ui::click(button("删除回放 晨星 vs 暮影"));
  EXPECT_TRUE(page.library().recordings.empty());
  // Deleting the only recording must also drop the selection, which would otherwise point at
  // nothing.
  EXPECT_FALSE(page.selection());
}

// The page writes its next library from the recordings it keeps: the newest ten, a saved match of a kept
// id first in place of the old one, exactly what reading the store back gives.
TEST_F(ReplayPageTest, SavingKeepsTheNewestTenAndTheStoreHoldsWhatThePageShows) {
  // Eleven saves with ids 0 to 10 push out the oldest, v2:0. Saving v2:5 again moves it to the
  // front and replaces the old copy, so the count stays at ten and v2:1 is not pushed out.
  for (int i = 0; i <= 10; ++i) ASSERT_TRUE(page.save(v2Recording("v2:" + std::to_string(i), {v2Frame(7)})));
  ASSERT_TRUE(page.save(v2Recording("v2:5", {v2Frame(7), v2Frame(8)})));
  std::vector<std::string> shown;
  for (const v2::ReplayRecording& recording : page.library().recordings) shown.push_back(recording.id);
  EXPECT_EQ(shown, (std::vector<std::string>{"v2:5", "v2:10", "v2:9", "v2:8", "v2:7", "v2:6", "v2:4", "v2:3", "v2:2",
                                             "v2:1"}));
  // Two frames show that the new recording was kept, since the first v2:5 had one.
  EXPECT_EQ(page.library().recordings.front().frameCount(), 2u);
  std::vector<std::string> stored;
  // Reads the store directly, not through the page, to compare ids and order with what the page
  // shows.
  for (const v2::ReplayRecording& recording : v2::loadReplayLibrary(&storage).recordings) {
    stored.push_back(recording.id);
  }
  EXPECT_EQ(stored, shown);
}

TEST_F(ReplayPageTest, FocusModeShowsTheTableAloneAndEscapeLeavesUnlessAPreviewIsOpen) {
  ASSERT_TRUE(page.save(v2Recording("v2:a", {v2Frame(7), v2Frame(8)})));
  ui::click(button("展开牌桌"));
  const ui::Node* layer = findByRole(view(), "dialog", "回放牌桌专注模式");
  ASSERT_NE(layer, nullptr);
  // The list of recordings is not rendered at all in focus mode, rather than being covered by the
  // layer.
  EXPECT_EQ(findByRole(tree, "region", "已保存对局"), nullptr);
  EXPECT_NE(findByRole(*layer, "toolbar", "回放牌桌工具栏"), nullptr);
  EXPECT_NE(findByRole(*layer, "button", "返回时间轴")->attr("data-autofocus"), nullptr);

  ui::Event escape;
  escape.type = "keydown";
  escape.key = "Escape";
  // A card preview open inside the table closes first.
  const ui::Node withPreview = ui::el("div", {}, {ui::el("div", {ui::role("dialog"), ui::ariaLabel("预览")})});
  ui::fire(*findByRole(view(withPreview), "dialog", "回放牌桌专注模式"), escape);
  EXPECT_TRUE(page.focusRequested());
  // This render has no nested dialog, so the same key now leaves focus mode.
  ui::fire(*findByRole(view(), "dialog", "回放牌桌专注模式"), escape);
  EXPECT_FALSE(page.focusRequested());
  EXPECT_NE(findByRole(view(), "button", "展开牌桌")->attr("data-autofocus"), nullptr) << "focus back on the toggle";
}

}  // namespace
}  // namespace lumenfall::app
