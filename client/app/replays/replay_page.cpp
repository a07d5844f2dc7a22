/*
 * Turns a stored recording into the replay page: it reads raw frame JSON into a uniform summary,
 * keeps selection and playback state, and builds the node tree from both. Frames come in two
 * shapes, protocol v2 and legacy, and `frameSummary` is where they are brought together, so the
 * view hardly needs to know which one it shows. The view's handlers call `ReplayPage` operations,
 * which update the state and then call `changed_` for a new render. Library changes are written to
 * storage before memory follows. The selection holds a recording id and an unclamped index, both
 * resolved afresh on each read, so it stays usable when the library's vector is replaced.
 */
#include "client/app/replays/replay_page.h"

#include <cmath>
#include <map>
#include <vector>

#include "client/core/json_access.h"
#include "client/ui/query.h"

namespace lumenfall::app {

using core::Json;
using core::member;
using namespace ui;

namespace {

// Player id to display name: a v2 frame's players, a legacy frame's roster.
std::map<std::string, std::string> namesOf(const Json& list, const char* nameKey) {
  std::map<std::string, std::string> names;
  for (const Json& entry : core::itemsOf(list)) {
    // Assignment rather than insert: when a player id occurs twice, the later entry's name wins.
    names[std::string(core::textOf(member(entry, "playerId")))] = std::string(core::textOf(member(entry, nameKey)));
  }
  return names;
}

// Two different misses: an id that is not a string (nobody holds priority, say) gives the
// fallback, while an id without an entry in `names` is shown as it is. With names {p1: "Ann"},
// "p1" gives "Ann", "p9" gives "p9" and null gives the fallback.
std::string nameOf(const std::map<std::string, std::string>& names, const Json& id, std::string_view fallback) {
  if (!id.is_string()) return std::string(fallback);
  const auto found = names.find(std::string(core::textOf(id)));
  return found == names.end() ? std::string(core::textOf(id)) : found->second;
}

// Keeps "not there" apart from empty text, so that `replayPhaseLabel` can show a dash for a frame
// without a phase.
std::optional<std::string> optionalText(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string(core::textOf(value));
}

std::optional<double> optionalNumber(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return core::numberOf(value);
}

std::string protocolLabel(const v2::ReplayRecording* recording) {
  if (!recording) return "—";
  return recording->isV2() ? "协议 v2" : "旧对局";
}

// Goes through an integer because `std::to_string` on a double would print turn 3 as "3.000000". A
// fraction is cut off, not rounded.
std::string number(double value) {
  return std::to_string(static_cast<long long>(value));
}

}  // namespace

std::size_t effectiveFrameIndex(std::size_t frameCount, double index) {
  // Zero frames must be ruled out before `frameCount - 1` below, which would wrap around to a huge
  // unsigned value. NaN and infinities leave here too, since they cannot be converted to an
  // integer.
  if (frameCount == 0 || !std::isfinite(index)) return 0;
  const double truncated = std::trunc(index);
  if (truncated <= 0) return 0;
  // The cap at 1e15 comes before the cast because converting a double too large for the target
  // type is undefined. With 10 frames, 3.9 gives 3, 42 gives 9 and 1e300 is first cut to 1e15 and
  // then to 9.
  return std::min(static_cast<std::size_t>(std::min(truncated, 1e15)), frameCount - 1);
}

// Reads one frame without changing anything. The index is clamped first, so a stale or oversized
// one still describes a real frame, and `index` in the result is the clamped value. The result is
// empty only when `frameAt` has no frame to give.
std::optional<FrameSummary> frameSummary(const v2::ReplayRecording& recording, double index) {
  const std::size_t effective = effectiveFrameIndex(recording.frameCount(), index);
  const Json* frame = recording.frameAt(effective);
  if (!frame) return std::nullopt;
  FrameSummary s;
  s.index = effective;
  if (recording.isV2()) {
    const auto names = namesOf(member(*frame, "players"), "name");
    const std::string phase(core::textOf(member(*frame, "phase")));
    // A v2 frame has no stage of its own here; it is derived from the phase, and whatever is not
    // "setup" counts as playing.
    s.stage = phase == "setup" ? "setup" : "playing";
    s.phase = phase;
    s.turn = optionalNumber(member(*frame, "turnNumber"));
    s.turnPlayer = nameOf(names, member(*frame, "activePlayerId"), "—");
    s.priority = nameOf(names, member(member(*frame, "priority"), "playerId"), "无");
    const Json& options = member(*frame, "actionOptions");
    if (core::isRecord(options)) {
      // Each listed play and move counts as one action, and each of the two flags adds 1 when true
      // and 0 otherwise. Three plays, two moves and `canEndTurn` alone make 3 + 2 + 1 + 0 = 6.
      s.actionCount = core::itemsOf(member(options, "plays")).size() + core::itemsOf(member(options, "moves")).size() +
                      (member(options, "canEndTurn") == true) + (member(options, "canAdvance") == true);
    }
    // No enabled flag is read from v2 options: what is offered counts as enabled, so the timeline
    // shows equal numbers, such as "6 / 6".
    s.enabledActionCount = s.actionCount;
    s.viewer = nameOf(names, member(*frame, "viewerPlayerId"), "旁观");
    return s;
  }
  const Json& match = member(*frame, "match");
  const auto names = namesOf(member(match, "roster"), "displayName");
  s.stage = std::string(core::textOf(member(match, "stage")));
  const bool playing = s.stage == "playing";
  // The inner frame is read only while the match is being played. In other stages the lookups
  // below run on the absent value, which leaves phase and turn empty and gives the names their
  // fallback texts.
  const Json& playingFrame = playing ? member(match, "frame") : core::absent();
  s.phase = optionalText(member(playingFrame, "phase"));
  s.turn = optionalNumber(member(playingFrame, "turnNumber"));
  s.turnPlayer = nameOf(names, member(playingFrame, "turnPlayerId"), "—");
  s.priority = nameOf(names, member(playingFrame, "priorityPlayerId"), "无");
  // Legacy actions are listed whether usable or not, so the two counts can differ: five actions of
  // which three are enabled show as "3 / 5".
  for (const Json& action : core::itemsOf(member(*frame, "actions"))) {
    ++s.actionCount;
    if (member(action, "enabled") == true) ++s.enabledActionCount;
  }
  s.viewer = nameOf(names, member(*frame, "viewerPlayerId"), "旁观");
  return s;
}

std::string replayPhaseLabel(const FrameSummary& summary) {
  // The stage is tested before the phase, so a setup frame gets its label even when it carries no
  // phase.
  if (summary.stage == "setup") return "准备阶段";
  if (!summary.phase) return "—";
  static const std::map<std::string, std::string, std::less<>> kLabels{{"awaiting-turn-start", "等待回合开始"},
                                                                       {"awaken", "觉醒"},
                                                                       {"beginning", "开始"},
                                                                       {"scoring", "计分"},
                                                                       {"channel", "引导"},
                                                                       {"draw", "抽牌"},
                                                                       {"main", "主阶段"},
                                                                       {"ending", "结束"},
                                                                       {"expiration", "失效"},
                                                                       {"ended", "已结束"}};
  const auto found = kLabels.find(*summary.phase);
  // A phase missing from the table keeps its raw name inside the label, so a recording with an
  // unfamiliar phase still displays and the name can be read off the page.
  return found != kLabels.end() ? found->second : "未知阶段（" + *summary.phase + "）";
}

// --- the page's state -----------------------------------------------------------------------------

ReplayPage::ReplayPage(core::Storage* storage, platform::Timers& timers, std::function<void()> changed)
    : storage_(storage), timers_(timers), changed_(std::move(changed)) {}

ReplayPage::~ReplayPage() {
  // The pending callback captures `this`, so it must be cancelled before the page goes away.
  if (timer_) timers_.clearTimeout(*timer_);
}

// Loads on first use even though the method is const, which is why `library_` is mutable.
// References and pointers taken from the result do not outlast a successful `save` or `remove`,
// since both replace the recordings.
const v2::ReplayLibrary& ReplayPage::library() const {
  if (!library_) library_ = v2::loadReplayLibrary(storage_);
  return *library_;
}

// Looks the id up anew on each call and gives null when nothing is selected. A non-null result
// therefore implies that `selection_` is set, and callers dereference it on that ground.
const v2::ReplayRecording* ReplayPage::selectedRecording() const {
  return selection_ ? v2::findRecording(library(), selection_->recordingId) : nullptr;
}

// The stored index may be out of range, since `selectFrame` keeps what it is given; clamping
// happens here, on reading. Code that needs a real frame position should use this and not
// `frameIndex`.
std::size_t ReplayPage::currentIndex() const {
  const v2::ReplayRecording* recording = selectedRecording();
  return recording ? effectiveFrameIndex(recording->frameCount(), selection_->frameIndex) : 0;
}

void ReplayPage::setNotice(std::optional<std::string> notice) {
  notice_ = std::move(notice);
  // `changed_` is called without a check here and in the other operations, so the constructor must
  // be given a callable function.
  changed_();
}

// The next library is written from the recordings as they are and changed in memory only once stored:
// a full library holds megabytes of frames, which building a copy of it first took seconds to move
// around in the desktop window.
bool ReplayPage::save(v2::ReplayRecording recording) {
  // Copied now because `recording` is moved from further down, while the id is still needed for
  // the selection.
  const std::string id = recording.id;
  library();  // the stored library, read now if the page has not needed it yet
  // The library as it will be: the new recording first, then the others but one of its id, ten in all.
  std::vector<v2::ReplayRecording*> next{&recording};
  // `next` only borrows: its pointers lead to the parameter and into `library_->recordings`, so
  // that vector must not change until the moves below. With ten kept and a new id, the new one and
  // the first nine go in and the last drops out; with an id already kept, the old copy is skipped
  // and the count stays at ten.
  for (v2::ReplayRecording& kept : library_->recordings) {
    if (next.size() < v2::kMaxRecordings && kept.id != id) next.push_back(&kept);
  }
  // A recording that fails its check is refused with the rest, and the player is told it was not saved.
  if (!v2::saveReplayRecordings(storage_, std::vector<const v2::ReplayRecording*>(next.begin(), next.end()))) {
    // Nothing has been moved yet, so after a failed write the library, the selection and any
    // playback go on as before; only the notice changes.
    notice_ = std::string(kReplaySaveFailedText);
    changed_();
    return false;
  }
  // What was written is the library now, moved in rather than built and checked once more.
  std::vector<v2::ReplayRecording> written;
  written.reserve(next.size());
  // From here until the assignment below, the recordings in `library_` are moved-from shells.
  // Nothing may read the library in between, so `changed_` has to wait until the end.
  for (v2::ReplayRecording* kept : next) written.push_back(std::move(*kept));
  library_->recordings = std::move(written);
  notice_ = std::string(kReplaySavedText);
  // Playback stops before the selection changes, because a step still pending would advance
  // whichever recording is selected when it fires.
  stopPlaying();
  selection_ = ReplaySelection{id, 0};
  changed_();
  return true;
}

// An unknown id is harmless: the same recordings are written again. The id must not be a reference
// into a kept recording, because it is compared once more after the library has been moved from
// and rebuilt.
void ReplayPage::remove(const std::string& recordingId) {
  std::vector<const v2::ReplayRecording*> next;
  for (const v2::ReplayRecording& kept : library().recordings) {
    if (kept.id != recordingId) next.push_back(&kept);
  }
  // The write goes first, so a failure leaves the recording in the list, matching what is still
  // stored.
  if (!v2::saveReplayRecordings(storage_, next)) {
    notice_ = std::string(kReplayDeleteFailedText);
    changed_();
    return;
  }
  library_ = v2::removeRecording(std::move(*library_), recordingId);
  // Deleting another recording leaves selection and playback alone. Focus mode ends together with
  // the selection; otherwise the next `save`, which selects without touching focus, would open its
  // recording in it.
  if (selection_ && selection_->recordingId == recordingId) {
    stopPlaying();
    selection_.reset();
    focusRequested_ = false;
  }
  changed_();
}

void ReplayPage::selectFrame(const std::string& recordingId, double index) {
  stopPlaying();
  // Has to compare with the old selection, so it runs before the assignment below. Moving within
  // one recording, as the slider does, keeps focus mode as it is.
  if (!selection_ || selection_->recordingId != recordingId) focusRequested_ = false;
  selection_ = ReplaySelection{recordingId, index};
  changed_();
}

// Only the sign of `delta` counts: -5 goes back one frame, 5 goes forward one. The step starts
// from the clamped index, so a stored 42 in a recording of 10 frames counts as 9, and one step
// back gives 8.
void ReplayPage::stepBy(int delta) {
  const v2::ReplayRecording* recording = selectedRecording();
  if (!recording) return;
  const std::size_t current = currentIndex();
  const std::size_t last = recording->frameCount() == 0 ? 0 : recording->frameCount() - 1;
  const std::size_t next = delta < 0 ? (current == 0 ? 0 : current - 1) : std::min(current + 1, last);
  stopPlaying();
  // At either end the index stays, yet the press still stops playback and asks for a render.
  if (next != current) {
    selection_->frameIndex = static_cast<double>(next);
  }
  changed_();
}

void ReplayPage::togglePlaying() {
  if (playing_) {
    stopPlaying();
  } else {
    const v2::ReplayRecording* recording = selectedRecording();
    if (!recording || recording->frameCount() <= 1) return;
    // Must be set before the call, since `schedulePlayback` gives up when it is false. On the last
    // frame that call clears it again, so playing does not rewind.
    playing_ = true;
    schedulePlayback();
  }
  changed_();
}

void ReplayPage::setFocusRequested(bool requested) {
  // Uses the old value of `focusRequested_`, so it must come before the assignment. It turns true
  // only on a change from on to off; switching off twice clears it again.
  focusReturnPending_ = focusRequested_ && !requested;
  focusRequested_ = requested;
  changed_();
}

void ReplayPage::pageClosed() {
  stopPlaying();
}

// Cancels the pending step as well as clearing the flag, and does not ask for a render; callers do
// that once their own changes are complete.
void ReplayPage::stopPlaying() {
  playing_ = false;
  if (timer_) timers_.clearTimeout(*timer_);
  timer_.reset();
}

// One pending step at a time, counted from the frame last selected.
void ReplayPage::schedulePlayback() {
  if (timer_) timers_.clearTimeout(*timer_);
  timer_.reset();
  const v2::ReplayRecording* recording = selectedRecording();
  // Also the normal end of playback: with 3 frames and index 2, 2 + 1 >= 3, so no further step is
  // set.
  if (!playing_ || !recording || currentIndex() + 1 >= recording->frameCount()) {
    playing_ = false;
    return;
  }
  timer_ = timers_.setTimeout(kReplayStepMs, [this] {
    // The timer has fired and its id is spent; forgetting it first keeps `schedulePlayback` from
    // cancelling an id that no longer stands for a pending step.
    timer_.reset();
    const v2::ReplayRecording* current = selectedRecording();
    if (!playing_ || !current) return;
    selection_->frameIndex = static_cast<double>(currentIndex() + 1);
    // Schedules before rendering so that the view sees the final `playing_`. On reaching the last
    // frame the flag is already false, and the button is drawn as "播放" together with that frame.
    schedulePlayback();
    changed_();
  });
}

// --- the page's view --------------------------------------------------------------------------------

namespace {

// Shared by the timeline and the focus toolbar. With one frame or none, all three buttons are
// disabled. The handlers hold `page` by reference, so the page must outlive the nodes built here.
Node stepControls(ReplayPage& page, const v2::ReplayRecording& recording) {
  const std::size_t index = page.currentIndex();
  const bool hasNext = index + 1 < recording.frameCount();
  const bool playing = page.playing();
  return el(
      "div", {cls("replay-steps"), role("group"), ariaLabel("翻帧")},
      {el("button", {attr("type", "button"), disabled(index == 0), onClick([&page](const Event&) { page.stepBy(-1); })},
          {text("上一帧")}),
       el("button",
          {attr("type", "button"), cls("primary"), ariaLabel(playing ? "暂停播放" : "开始播放"),
           disabled(recording.frameCount() <= 1), onClick([&page](const Event&) { page.togglePlaying(); })},
          {text(playing ? "暂停" : "播放")}),
       el("button", {attr("type", "button"), disabled(!hasNext), onClick([&page](const Event&) { page.stepBy(1); })},
          {text("下一帧")})});
}

std::string frameCounter(const ReplayPage& page, const v2::ReplayRecording& recording) {
  // Frames count from 0 inside and from 1 for the player: index 0 of 12 reads "第 1 / 12 帧".
  return "第 " + std::to_string(page.currentIndex() + 1) + " / " + std::to_string(recording.frameCount()) + " 帧";
}

Node recordingList(ReplayPage& page) {
  const v2::ReplayLibrary& library = page.library();
  std::vector<Node> children{el("h2", {id("replay-list-title")}, {text("已保存对局")})};
  if (library.recordings.empty()) {
    children.push_back(
        el("p", {cls("hint")}, {text("还没有本机回放。完成或保存一场对局后，这里会显示可回看的画面记录。")}));
  } else {
    std::vector<Node> items;
    for (const v2::ReplayRecording& recording : library.recordings) {
      const bool selected = page.selection() && page.selection()->recordingId == recording.id;
      // The handlers keep their own copy of the id, because the recording it comes from may be
      // moved or deleted before a click arrives.
      const std::string id = recording.id;
      items.push_back(
          el("li", {key(id), cls(selected ? "replay-entry selected" : "replay-entry")},
             {el("button",
                 {attr("type", "button"), cls("replay-open"), ariaLabel("查看回放 " + recording.title),
                  attr("aria-pressed", selected ? "true" : "false"),
                  onClick([&page, id](const Event&) { page.selectFrame(id, 0); })},
                 {el("strong", {}, {text(recording.title)}),
                  el("span", {},
                     {text("房间 " + recording.roomId + " · " + std::to_string(recording.frameCount()) + " 帧")}),
                  el("span", {cls("tag")}, {text(protocolLabel(&recording))}),
                  el("span", {cls("hint")}, {text("保存于 " + recording.savedAt)})}),
              el("button",
                 {attr("type", "button"), cls("danger"), ariaLabel("删除回放 " + recording.title),
                  onClick([&page, id](const Event&) { page.remove(id); })},
                 {text("删除")})}));
    }
    children.push_back(el("ul", {cls("replay-list")}, std::move(items)));
  }
  return el("section", {cls("replay-recordings"), attr("aria-labelledby", "replay-list-title")}, std::move(children));
}

Node summaryItem(std::string label, std::string value) {
  return el("div", {}, {el("dt", {}, {text(std::move(label))}), el("dd", {}, {text(std::move(value))})});
}

Node timeline(ReplayPage& page, const std::optional<Node>& tableView) {
  std::vector<Node> children{el("h2", {id("replay-timeline-title")}, {text("画面时间轴")})};
  const v2::ReplayRecording* recording = page.selectedRecording();
  // Dereferencing the selection is fine only behind the `recording` test, as a selected recording
  // implies a selection.
  const std::optional<FrameSummary> summary =
      recording ? frameSummary(*recording, page.selection()->frameIndex) : std::nullopt;
  if (!recording || !summary) {
    children.push_back(el("p", {cls("hint")}, {text("请选择左侧的一场回放，以查看它的画面时间轴。")}));
  } else {
    const std::string id = recording->id;
    const std::size_t count = recording->frameCount();
    children.push_back(stepControls(page, *recording));
    children.push_back(
        el("p", {cls("hint")}, {text("回放协议：" + protocolLabel(recording) + " · 仅包含该玩家当时收到的投影")}));
    // The slider runs from 0 to the last index, 0 to 11 for 12 frames, and takes its position from
    // the clamped index in the summary, so the thumb agrees with the frame shown.
    children.push_back(el("input", {attr("type", "range"), ariaLabel("画面范围"), attr("min", "0"),
                                    attr("max", std::to_string(count == 0 ? 0 : count - 1)), attr("step", "1"),
                                    value(std::to_string(summary->index)), onInput([&page, id](const Event& event) {
                                      char* end = nullptr;
                                      const double index = std::strtod(event.value.c_str(), &end);
                                      // When `strtod` reads no number it leaves `end` at the start
                                      // of the text, and frame 0 is chosen. Values out of range
                                      // are passed on as they are and clamped on reading.
                                      page.selectFrame(id, end == event.value.c_str() ? 0 : index);
                                    })}));
    children.push_back(el("p", {cls("replay-counter")}, {text(frameCounter(page, *recording))}));
    children.push_back(el("dl", {cls("replay-summary"), ariaLabel("当前帧摘要")},
                          {summaryItem("阶段", replayPhaseLabel(*summary)),
                           summaryItem("回合", summary->turn ? number(*summary->turn) : "—"),
                           summaryItem("回合玩家", summary->turnPlayer), summaryItem("优先权", summary->priority),
                           summaryItem("可见操作", std::to_string(summary->enabledActionCount) + " / " +
                                                       std::to_string(summary->actionCount)),
                           summaryItem("视角", summary->viewer)}));
    children.push_back(el("p", {cls("note")}, {text("回放只读：播放与翻帧不会发送任何对局指令。")}));
    children.push_back(tableView ? *tableView : el("p", {cls("hint")}, {text("未提供牌桌视图。")}));
  }
  return el("section", {cls("replay-timeline"), attr("aria-labelledby", "replay-timeline-title")}, std::move(children));
}

}  // namespace

Node replayPageView(ReplayPage& page, std::optional<Node> tableView) {
  const v2::ReplayRecording* recording = page.selectedRecording();
  // A table supplied by the caller takes precedence. Only v2 frames can be drawn here; a legacy
  // recording without a supplied table gets the timeline's hint instead.
  if (!tableView && recording && recording->isV2()) {
    if (const Json* frame = recording->frameAt(page.currentIndex())) tableView = v2ReplayTable(*frame);
  }
  const bool hasSummary = recording && recording->frameCount() > 0;
  // A request for focus mode takes effect only with a table and at least one frame. The focus
  // branch relies on this when it dereferences `recording`, `tableView` and the frame summary
  // without checks.
  const bool focus = page.focusRequested() && tableView && hasSummary;

  std::vector<Node> header{el("h2", {}, {text("对局回放")}),
                           el("p", {cls("lead")}, {text("保存在本机的对局画面，按当时的玩家视角回看。")})};
  if (tableView && hasSummary) {
    header.push_back(el("button",
                        {attr("type", "button"), cls("secondary"), attr("aria-pressed", focus ? "true" : "false"),
                         // Leaving focus mode hands the focus back to the toggle.
                         when(!focus && page.focusReturnPending(), attr("data-autofocus", "")),
                         onClick([&page, focus](const Event&) { page.setFocusRequested(!focus); })},
                        {text(focus ? "返回时间轴" : "展开牌桌")}));
  }
  // The limit is written out here and not taken from `kMaxRecordings`, so a change to that
  // constant needs a change to this text too.
  header.push_back(el("span", {cls("replay-count"), ariaLabel("已保存回放数量")},
                      {text(std::to_string(page.library().recordings.size()) + " / 10")}));

  std::vector<Node> children{el("header", {cls("replay-header")}, std::move(header))};
  if (page.notice()) children.push_back(el("p", {role("status"), cls("replay-notice")}, {text(*page.notice())}));
  if (focus) {
    // Escape leaves focus mode, unless a dialog of the table (a card preview) is open: that one closes
    // first, by its own handler.
    const bool nestedDialog = !ui::findAllByRole(*tableView, "dialog").empty();
    children.push_back(
        el("div",
           {cls("replay-focus-layer"), role("dialog"), attr("aria-modal", "true"), ariaLabel("回放牌桌专注模式"),
            onKeyDown([&page, nestedDialog](const Event& event) {
              if (event.key == "Escape" && !nestedDialog) page.setFocusRequested(false);
            })},
           {el("div", {cls("replay-focus-toolbar"), role("toolbar"), ariaLabel("回放牌桌工具栏")},
               {stepControls(page, *recording), el("span", {}, {text(frameCounter(page, *recording))}),
                el("span", {}, {text(replayPhaseLabel(*frameSummary(*recording, page.selection()->frameIndex)))}),
                el("button",
                   {attr("type", "button"), ariaLabel("返回时间轴"), attr("data-autofocus", ""),
                    onClick([&page](const Event&) { page.setFocusRequested(false); })},
                   {text("返回时间轴（Esc）")})}),
            *tableView}));
  } else {
    children.push_back(el("div", {cls("replay-columns")}, {recordingList(page), timeline(page, tableView)}));
  }
  return el("div", {cls(focus ? "replay-page focus" : "replay-page"), attr("data-focus-mode", focus ? "on" : "off")},
            std::move(children));
}

}  // namespace lumenfall::app
