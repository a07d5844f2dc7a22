// The replay page: the recordings of the replay library, and one of them played back frame by frame
// as its player saw it. Nothing here sends anything: playback is read-only by construction (the page
// has no route to a session at all).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "client/platform/timers.h"
#include "client/ui/node.h"
#include "client/v2/replay_library.h"

namespace lumenfall::app {

inline constexpr double kReplayStepMs = 900;

inline constexpr std::string_view kReplaySavedText = "已保存本机当前视角回放。";
inline constexpr std::string_view kReplaySaveFailedText = "回放未能保存，请检查本机存储或记录大小。";
inline constexpr std::string_view kReplayDeleteFailedText = "回放删除未能保存。";

// The recording and frame the page shows; kept by the shell, so it survives leaving the page.
struct ReplaySelection {
  std::string recordingId;
  double frameIndex = 0;
};

// 0 for no frames or an index that is not a finite number; else truncated toward zero and clamped.
std::size_t effectiveFrameIndex(std::size_t frameCount, double index);

// What the timeline tells of one frame.
struct FrameSummary {
  std::size_t index = 0;
  std::string stage;  // "setup" or "playing" (a legacy frame: its match stage)
  std::optional<std::string> phase;
  std::optional<double> turn;
  std::string turnPlayer;  // a name, "—" when none
  std::string priority;    // a name, "无" when none
  std::size_t actionCount = 0;
  std::size_t enabledActionCount = 0;
  std::string viewer;  // a name, "旁观" when none
};
std::optional<FrameSummary> frameSummary(const v2::ReplayRecording& recording, double index);
std::string replayPhaseLabel(const FrameSummary& summary);

// The library, the selection and the playback of the page; the library is loaded once and every change
// is written at once and kept only when the write succeeded. It is loaded when first needed (the page
// shown, a replay saved): every frame of every recording is checked on loading, which for ten kept
// matches took seconds of the desktop window's start.
class ReplayPage {
 public:
  ReplayPage(core::Storage* storage, platform::Timers& timers, std::function<void()> changed);
  ~ReplayPage();
  ReplayPage(const ReplayPage&) = delete;
  ReplayPage& operator=(const ReplayPage&) = delete;

  const v2::ReplayLibrary& library() const;
  const std::optional<ReplaySelection>& selection() const { return selection_; }
  const v2::ReplayRecording* selectedRecording() const;
  std::size_t currentIndex() const;
  const std::optional<std::string>& notice() const { return notice_; }
  void setNotice(std::optional<std::string> notice);

  // Adds the recording and writes the library; the player reads the outcome as the notice. On success
  // the new recording is selected at its first frame.
  bool save(v2::ReplayRecording recording);
  void remove(const std::string& recordingId);
  // Selecting another recording stops playback and leaves focus mode.
  void selectFrame(const std::string& recordingId, double index);
  void stepBy(int delta);

  bool playing() const { return playing_; }
  void togglePlaying();
  bool focusRequested() const { return focusRequested_; }
  void setFocusRequested(bool requested);
  // True from leaving focus mode until the next render has handed the focus back to the toggle.
  bool focusReturnPending() const { return focusReturnPending_; }
  // Leaving the page stops playback.
  void pageClosed();

 private:
  void stopPlaying();
  void schedulePlayback();

  core::Storage* storage_;
  platform::Timers& timers_;
  std::function<void()> changed_;
  mutable std::optional<v2::ReplayLibrary> library_;
  std::optional<ReplaySelection> selection_;
  std::optional<std::string> notice_;
  bool playing_ = false;
  bool focusRequested_ = false;
  bool focusReturnPending_ = false;
  std::optional<platform::TimerId> timer_;
};

// The page content. `tableView` is the shell's view of the current frame (the duel table, read-only,
// for a legacy recording); without it a protocol v2 frame gets the compact v2 replay table.
ui::Node replayPageView(ReplayPage& page, std::optional<ui::Node> tableView);

// The compact table of one protocol v2 frame, as its viewer saw it.
ui::Node v2ReplayTable(const core::Json& frame);

}  // namespace lumenfall::app
