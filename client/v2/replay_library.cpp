/*
 * Reads, checks and writes the saved replay library, which is stored as one JSON text under one
 * key. Loading parses that text, turns its entries into recordings and drops those that fail;
 * saving checks the recordings again and builds the complete text before its single write. Both
 * directions go through isValidRecording, which picks the frame check and the clock reader by the
 * presence of v2Frames. Adding and removing work on a library passed by value and touch no
 * storage, so the caller has to save the result.
 */
#include "client/v2/replay_library.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/core/compact_json.h"
#include "client/core/json_access.h"
#include "client/core/json_string.h"
#include "client/duel/duel_projection.h"
#include "client/v2/projection_checks.h"

namespace lumenfall::v2 {

using core::Json;
using core::member;

namespace {

// The fields every frame of one recording must share, and its two clocks.
struct FrameClock {
  Json viewer;
  Json matchId;
  double stateVersion = 0;
  double eventSeq = 0;
};

// A legacy frame keeps its match id and clocks inside its match record, with the viewer outside
// it.
FrameClock legacyClock(const Json& frame) {
  const Json& match = member(frame, "match");
  return {member(frame, "viewerPlayerId"), member(match, "matchId"), core::numberOf(member(match, "stateVersion")),
          core::numberOf(member(match, "eventSeq"))};
}

FrameClock v2Clock(const Json& frame) {
  return {member(frame, "viewerPlayerId"), member(frame, "matchId"), core::numberOf(member(frame, "stateVersion")),
          core::numberOf(member(frame, "eventSeq"))};
}

// One viewer, one match, and neither clock going back from one frame to the next.
template <typename FrameCheck, typename ClockOf>
bool framesHold(const std::vector<Json>& frames, std::size_t maxFrames, FrameCheck check, ClockOf clockOf) {
  // A valid recording therefore has at least one frame; a count equal to maxFrames still passes.
  if (frames.empty() || frames.size() > maxFrames) return false;
  std::optional<FrameClock> first, previous;
  for (const Json& frame : frames) {
    if (!check(frame)) return false;
    const FrameClock clock = clockOf(frame);
    if (!first) {
      first = clock;
    } else if (clock.viewer != first->viewer || clock.matchId != first->matchId ||
               clock.stateVersion < previous->stateVersion || clock.eventSeq < previous->eventSeq) {
      return false;
    }
    // Clocks are compared with the frame just before, not with the first: versions 4, 4, 6 hold,
    // while 4, 6, 5 fail at the third frame.
    previous = clock;
  }
  return true;
}

bool isV2Frame(const Json& frame) {
  return isV2Projection(frame) && member(frame, "viewerPlayerId").is_string();
}

}  // namespace

// The pointer leads into this recording's own list, so it must not be kept across a change to that
// list.
const Json* ReplayRecording::frameAt(std::size_t index) const {
  const std::vector<Json>& list = v2Frames ? *v2Frames : frames;
  return index < list.size() ? &list[index] : nullptr;
}

bool isValidRecording(const ReplayRecording& r) {
  if (r.id.empty() || r.roomId.empty() || r.title.empty()) return false;
  // frames must be empty here, so that a recording never carries two lists of which frameAt would
  // ignore one.
  if (r.v2Frames) return r.frames.empty() && framesHold(*r.v2Frames, kMaxV2Frames, isV2Frame, v2Clock);
  return framesHold(r.frames, kMaxLegacyFrames, duel::isAcceptedDuelProjection, legacyClock);
}

std::optional<ReplayRecording> readReplayRecording(Json value) {
  // The presence of the v2Frames key picks the form; the key check then refuses an extra or a
  // missing key.
  const bool v2 = core::isRecord(value) && value.contains("v2Frames");
  const bool shaped = v2 ? core::hasExactKeys(value, {"id", "roomId", "title", "savedAt", "frames", "v2Frames"})
                         : core::hasExactKeys(value, {"id", "roomId", "title", "savedAt", "frames"});
  // These type checks must precede the moves below, because get_ref throws when the value is not
  // an array.
  if (!shaped || !core::isNonEmptyString(member(value, "id")) || !core::isNonEmptyString(member(value, "roomId")) ||
      !core::isNonEmptyString(member(value, "title")) || !member(value, "savedAt").is_string() ||
      !member(value, "frames").is_array() || (v2 && !member(value, "v2Frames").is_array())) {
    return std::nullopt;
  }
  ReplayRecording recording{
      std::string(core::textOf(member(value, "id"))),       std::string(core::textOf(member(value, "roomId"))),
      std::string(core::textOf(member(value, "title"))),    std::string(core::textOf(member(value, "savedAt"))),
      std::move(value["frames"].get_ref<Json::array_t&>()), std::nullopt};
  if (v2) recording.v2Frames = std::move(value["v2Frames"].get_ref<Json::array_t&>());
  // So far only keys and types are checked; the frame rules, and the empty frames list beside
  // v2Frames, are settled here.
  if (!isValidRecording(recording)) return std::nullopt;
  return recording;
}

namespace {

void appendFrames(std::string& out, const std::vector<Json>& frames) {
  out += '[';
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) out += ',';
    core::appendCompactJson(out, frames[i]);
  }
  out += ']';
}

// The stored form of a recording, written member by member: a full library holds megabytes of frames,
// which building the record first would copy once more.
void appendRecordingText(std::string& out, const ReplayRecording& recording) {
  out += R"({"id":)";
  core::appendJsonString(out, recording.id);
  out += R"(,"roomId":)";
  core::appendJsonString(out, recording.roomId);
  out += R"(,"title":)";
  core::appendJsonString(out, recording.title);
  out += R"(,"savedAt":)";
  core::appendJsonString(out, recording.savedAt);
  out += R"(,"frames":)";
  if (recording.v2Frames) {
    // The reader demands both keys in a v2 recording, so the empty list is written out too.
    out += R"([],"v2Frames":)";
    appendFrames(out, *recording.v2Frames);
  } else {
    appendFrames(out, recording.frames);
  }
  out += '}';
}

}  // namespace

// Parses the text that saving would write, so the value and the stored form cannot drift apart.
Json recordingJson(const ReplayRecording& recording) {
  std::string text;
  appendRecordingText(text, recording);
  return Json::parse(text);
}

ReplayLibrary loadReplayLibrary(core::Storage* storage) {
  if (!storage) return {};
  const core::StorageRead stored = storage->read(kReplayLibraryKey);
  if (!stored.ok || !stored.value) return {};
  // With exceptions turned off, broken text gives a discarded value instead of a throw.
  Json value = Json::parse(*stored.value, nullptr, false);
  const Json& list = member(value, "recordings");
  // A wrong outer record, such as one with eleven entries, loses the whole library, whereas a bad
  // entry costs just itself.
  if (!core::hasExactKeys(value, {"schemaVersion", "recordings"}) ||
      !core::numberEquals(member(value, "schemaVersion"), kReplaySchemaVersion) || !list.is_array() ||
      list.size() > kMaxRecordings) {
    return {};
  }
  ReplayLibrary library;
  std::set<std::string> seen;
  // The frames are moved out of the parsed text, not copied: a full library holds megabytes of them.
  for (Json& entry : value["recordings"]) {
    std::optional<ReplayRecording> recording = readReplayRecording(std::move(entry));
    // The id is noted after the recording has passed, so an invalid entry does not block a later
    // valid one with the same id.
    if (recording && seen.insert(recording->id).second) library.recordings.push_back(std::move(*recording));
  }
  return library;
}

bool saveReplayLibrary(core::Storage* storage, const ReplayLibrary& library) {
  std::vector<const ReplayRecording*> recordings;
  recordings.reserve(library.recordings.size());
  for (const ReplayRecording& recording : library.recordings) recordings.push_back(&recording);
  return saveReplayRecordings(storage, recordings);
}

bool saveReplayRecordings(core::Storage* storage, std::span<const ReplayRecording* const> recordings) {
  if (!storage || recordings.size() > kMaxRecordings) return false;
  // The views point at the ids inside the recordings, which stay in place during the call.
  std::set<std::string_view> ids;
  std::string text = R"({"schemaVersion":)" + std::to_string(kReplaySchemaVersion) + R"(,"recordings":[)";
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const ReplayRecording& recording = *recordings[i];
    // Returning here leaves storage untouched, because the write comes after the last recording
    // has passed.
    if (!isValidRecording(recording) || !ids.insert(recording.id).second) return false;
    if (i > 0) text += ',';
    appendRecordingText(text, recording);
  }
  text += "]}";
  return storage->write(kReplayLibraryKey, text);
}

ReplayLibrary addRecording(ReplayLibrary library, ReplayRecording recording) {
  if (!isValidRecording(recording)) return library;
  // This must precede the move below, since the test reads recording.id. With ten recordings kept,
  // a new id makes eleven and the last is cut; a known id goes to nine and back to ten, so nothing
  // else is lost.
  std::erase_if(library.recordings, [&](const ReplayRecording& kept) { return kept.id == recording.id; });
  library.recordings.insert(library.recordings.begin(), std::move(recording));
  if (library.recordings.size() > kMaxRecordings) library.recordings.resize(kMaxRecordings);
  return library;
}

ReplayLibrary removeRecording(ReplayLibrary library, std::string_view id) {
  std::erase_if(library.recordings, [&](const ReplayRecording& kept) { return kept.id == id; });
  return library;
}

// The result points into the library and is good until its recordings change; no id and an unknown
// id both give null.
const ReplayRecording* findRecording(const ReplayLibrary& library, std::optional<std::string_view> id) {
  if (!id) return nullptr;
  const auto found = std::find_if(library.recordings.begin(), library.recordings.end(),
                                  [&](const ReplayRecording& r) { return r.id == *id; });
  return found == library.recordings.end() ? nullptr : &*found;
}

}  // namespace lumenfall::v2
