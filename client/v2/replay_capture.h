// Recording the match being watched, frame by frame, exactly as this player received it. A capture
// lives in memory until the player saves it as a recording of the replay library or it is replaced by
// the next room, match or viewer. Each step takes the capture and gives back the new one, with the
// notice the player reads when a frame was not kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/value_checks.h"
#include "client/v2/event_list.h"
#include "client/v2/replay_library.h"

namespace lumenfall::v2 {

inline constexpr std::string_view kLegacyCaptureFullText = "本机回放已达到 300 个画面的保存上限，后续画面未记录。";
inline constexpr std::string_view kV2FrameRefusedText = "V2 投影未通过本地回放校验，未捕获。";
inline constexpr std::string_view kV2OtherViewerText = "V2 投影不属于当前玩家视角，未捕获。";
inline constexpr std::string_view kV2NoRoomText = "V2 房间身份尚未就绪，未捕获。";
inline constexpr std::string_view kV2ClockBackText = "V2 回放时钟倒退，已忽略该画面。";
inline constexpr std::string_view kV2EventsRefusedText = "V2 回放事件未通过隐私校验，未捕获该画面。";
std::string v2CaptureFullText();  // names the frame limit

struct LegacyCapture {
  std::string key;  // "{roomId}:{matchId}:{viewerPlayerId or public}"
  std::vector<core::Json> frames;
};

struct LegacyCaptureStep {
  LegacyCapture capture;
  std::optional<std::string> notice;
};

// `projection` is an accepted duel projection (none while there is none); nothing is captured without
// a room id.
LegacyCaptureStep legacyCaptureStep(LegacyCapture capture, const core::Json* projection,
                                    const std::optional<std::string>& roomId);

struct V2Capture {
  std::string key;  // "v2:{roomId}:{matchId}:{viewerPlayerId}"
  std::string roomId;
  std::string matchId;
  std::string viewerPlayerId;
  std::vector<core::Json> frames;
  std::int64_t lastEventSeq = 0;  // the highest event sequence number already in a frame
};

struct V2CaptureStep {
  std::optional<V2Capture> capture;
  std::optional<std::string> notice;
};

// Each frame keeps only the events new since the previous frame that are addressed to its viewer.
V2CaptureStep v2CaptureStep(std::optional<V2Capture> capture, const std::optional<std::string>& roomId,
                            const std::optional<std::string>& seatPlayerId, const core::Json* projection,
                            const V2EventList& events);

// Ended, or a winner is known.
bool isFinished(const V2Capture& capture);

// Recordings built from a capture, saved at `savedAt` (ISO 8601). The legacy title joins the first
// frame's roster display names, the protocol v2 title its players' names, with " vs ".
ReplayRecording legacyRecording(const LegacyCapture& capture, const std::string& roomId, const std::string& savedAt);
ReplayRecording v2Recording(const V2Capture& capture, const std::string& savedAt);

}  // namespace lumenfall::v2
