/*
 * Builds a replay capture one projection at a time and turns a finished or unfinished capture into
 * a recording. Each step owns the capture it is given and returns it, so the caller must keep the
 * returned one, even when no frame was added. The key ties a capture to room, match and viewer; a
 * different key starts an empty one. Repeated clocks are dropped silently, while a refused
 * protocol v2 frame comes back with a notice.
 */
#include "client/v2/replay_capture.h"

#include <map>

#include "client/core/json_access.h"
#include "client/duel/duel_projection.h"
#include "client/v2/event_checks.h"
#include "client/v2/projection_checks.h"

namespace lumenfall::v2 {

using core::Json;
using core::member;

namespace {

// Both counters must agree: state 5, event 9 and state 5, event 10 are different moments, so the
// second is kept as a new frame.
bool sameClock(const Json& a, const Json& b) {
  return core::numberOf(member(a, "stateVersion")) == core::numberOf(member(b, "stateVersion")) &&
         core::numberOf(member(a, "eventSeq")) == core::numberOf(member(b, "eventSeq"));
}

// Names "Ana" and an empty one with id "p2" give "Ana vs p2". A null fallbackKey turns the
// substitution off.
std::string joinedNames(const Json& list, const char* nameKey, const char* fallbackKey) {
  std::string title;
  for (const Json& entry : core::itemsOf(list)) {
    std::string_view name = core::textOf(member(entry, nameKey));
    if (name.empty() && fallbackKey) name = core::textOf(member(entry, fallbackKey));
    if (!title.empty()) title += " vs ";
    title += name;
  }
  return title;
}

}  // namespace

std::string v2CaptureFullText() {
  return "V2 回放已达到 " + std::to_string(kMaxV2Frames) + " 帧上限，本局未自动保存。";
}

LegacyCaptureStep legacyCaptureStep(LegacyCapture capture, const Json* projection,
                                    const std::optional<std::string>& roomId) {
  // Checked again here, so that a capture holds only what the room page itself would have shown.
  if (!projection || !roomId || !duel::isAcceptedDuelProjection(*projection)) return {std::move(capture), std::nullopt};
  const Json& viewer = member(*projection, "viewerPlayerId");
  // A null viewer gets the word "public", so a spectator's capture in room r1 of match m1 has the
  // key "r1:m1:public".
  const std::string key = *roomId + ":" + std::string(core::textOf(member(member(*projection, "match"), "matchId"))) +
                          ":" + (viewer.is_string() ? std::string(core::textOf(viewer)) : std::string("public"));
  if (key != capture.key) capture = LegacyCapture{key, {}};
  // Tested before the frame limit, so receiving the last frame again in a full capture gives no
  // notice.
  if (!capture.frames.empty() && sameClock(member(capture.frames.back(), "match"), member(*projection, "match"))) {
    return {std::move(capture), std::nullopt};
  }
  if (capture.frames.size() >= kMaxLegacyFrames) return {std::move(capture), std::string(kLegacyCaptureFullText)};
  capture.frames.push_back(*projection);
  return {std::move(capture), std::nullopt};
}

V2CaptureStep v2CaptureStep(std::optional<V2Capture> capture, const std::optional<std::string>& roomId,
                            const std::optional<std::string>& seatPlayerId, const Json* projection,
                            const V2EventList& events) {
  if (!projection) return {std::move(capture), std::nullopt};
  const Json& p = *projection;
  if (!isV2Projection(p)) return {std::move(capture), std::string(kV2FrameRefusedText)};
  if (!seatPlayerId || !core::textEquals(member(p, "viewerPlayerId"), *seatPlayerId)) {
    return {std::move(capture), std::string(kV2OtherViewerText)};
  }
  if (!roomId) return {std::move(capture), std::string(kV2NoRoomText)};

  const std::string matchId(core::textOf(member(p, "matchId")));
  const std::string key = "v2:" + *roomId + ":" + matchId + ":" + *seatPlayerId;
  // Replacing the capture also resets lastEventSeq to 0, which lets the first frame of a new match
  // take events from number 1 on.
  if (!capture || capture->key != key) capture = V2Capture{key, *roomId, matchId, *seatPlayerId, {}, 0};

  const std::int64_t eventSeq = core::countOf(member(p, "eventSeq"));
  if (!capture->frames.empty()) {
    const Json& last = capture->frames.back();
    // Needs a previous frame to compare with. An older state, or an event number below one already
    // recorded, would make the replay run backwards.
    if (core::numberOf(member(p, "stateVersion")) < core::numberOf(member(last, "stateVersion")) ||
        eventSeq < capture->lastEventSeq) {
      return {std::move(capture), std::string(kV2ClockBackText)};
    }
    if (sameClock(last, p)) return {std::move(capture), std::nullopt};
  }
  if (capture->frames.size() >= kMaxV2Frames) return {std::move(capture), v2CaptureFullText()};

  // Only what is new since the previous frame and meant for this viewer; a later copy of an event
  // (the one embedded in the projection) replaces an earlier one of the same number.
  const Viewer viewer(*seatPlayerId);
  // Ordered by event number, so the frame's events come out ascending whatever order they arrived
  // in. It holds pointers into the event list and the projection until they are copied below.
  std::map<std::int64_t, const Json*> fresh;
  const auto consider = [&](const Json& event) {
    if (!isV2Event(event) || !isAddressedToViewer(event, viewer)) return;
    const std::int64_t seq = core::countOf(member(event, "eventSeq"));
    // With lastEventSeq 10 and a projection at 13, events 11 to 13 are taken. Event 10 is already
    // in a frame, and 14 lies ahead of this picture and is left for a later one.
    if (seq > capture->lastEventSeq && seq <= eventSeq) fresh[seq] = &event;
  };
  for (const V2StoredEvent& stored : events) consider(*stored.event);
  // Must run after the stored events, so that the embedded copy overwrites the stored one.
  for (const Json& embedded : core::itemsOf(member(p, "events"))) consider(embedded);

  Json frame = p;
  Json frameEvents = Json::array();
  for (const auto& [seq, event] : fresh) frameEvents.push_back(*event);
  frame["events"] = std::move(frameEvents);
  // The events were replaced after the first check, so the frame is checked again as it will be
  // stored.
  if (!isV2Projection(frame)) return {std::move(capture), std::string(kV2EventsRefusedText)};

  // Advanced only once the frame is accepted: after a refusal the same events still count as new
  // for the next projection.
  if (!fresh.empty()) capture->lastEventSeq = std::max(capture->lastEventSeq, fresh.rbegin()->first);
  capture->frames.push_back(std::move(frame));
  return {std::move(capture), std::nullopt};
}

// Looks at the newest frame only; a capture without frames is not finished.
bool isFinished(const V2Capture& capture) {
  if (capture.frames.empty()) return false;
  const Json& last = capture.frames.back();
  return core::textEquals(member(last, "phase"), "ended") || member(last, "winnerPlayerId").is_string();
}

// The room id comes from the caller because a LegacyCapture holds it only inside its key. Without
// frames the title is empty.
ReplayRecording legacyRecording(const LegacyCapture& capture, const std::string& roomId, const std::string& savedAt) {
  const std::string title =
      capture.frames.empty()
          ? std::string()
          : joinedNames(member(member(capture.frames.front(), "match"), "roster"), "displayName", nullptr);
  return ReplayRecording{capture.key, roomId, title, savedAt, capture.frames, std::nullopt};
}

// Without frames there are no players to name, so the match id serves as title. The frames are
// copied, and the capture stays usable after saving.
ReplayRecording v2Recording(const V2Capture& capture, const std::string& savedAt) {
  const std::string title = capture.frames.empty()
                                ? capture.matchId
                                : joinedNames(member(capture.frames.front(), "players"), "name", "playerId");
  return ReplayRecording{capture.key, capture.roomId, title, savedAt, {}, capture.frames};
}

}  // namespace lumenfall::v2
