// The player's saved replays: up to ten recordings of matches as this player saw them, kept in local
// storage. A recording is either a room-protocol duel recording (its frames are duel projections) or a
// protocol v2 recording (its frames are V2Projections). Every recording is checked whole before it is
// kept or written, so a stored library can never carry a frame this player was not shown.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/storage.h"
#include "client/core/value_checks.h"

namespace lumenfall::v2 {

inline constexpr std::string_view kReplayLibraryKey = "lumenfall.desktop-client.replay-library.v1";
inline constexpr int kReplaySchemaVersion = 1;
inline constexpr std::size_t kMaxRecordings = 10;
inline constexpr std::size_t kMaxLegacyFrames = 300;
inline constexpr std::size_t kMaxV2Frames = 4096;

struct ReplayRecording {
  std::string id;
  std::string roomId;
  std::string title;
  std::string savedAt;                              // ISO 8601
  std::vector<core::Json> frames;                   // duel projections; empty in a protocol v2 recording
  std::optional<std::vector<core::Json>> v2Frames;  // present exactly in a protocol v2 recording

  bool isV2() const { return v2Frames.has_value(); }
  std::size_t frameCount() const { return v2Frames ? v2Frames->size() : frames.size(); }
  // None past the last frame.
  const core::Json* frameAt(std::size_t index) const;
};

struct ReplayLibrary {
  std::vector<ReplayRecording> recordings;  // newest first
};

// The recording a stored value describes, when it is one of the two forms and every rule holds
// (frame counts, each frame's own check, one viewer and one match, clocks never going back).
std::optional<ReplayRecording> readReplayRecording(core::Json value);
bool isValidRecording(const ReplayRecording& recording);
// The stored form: exactly the keys of the recording's form.
core::Json recordingJson(const ReplayRecording& recording);

// Never fails: anything unreadable gives the empty library; invalid recordings and later duplicates of
// an id are skipped. Never writes.
ReplayLibrary loadReplayLibrary(core::Storage* storage);
// Whether the whole library was written. Refuses (writing nothing) a library over the limit, with an
// invalid recording or two recordings of one id, and reports a failed write (a full storage) as false.
bool saveReplayLibrary(core::Storage* storage, const ReplayLibrary& library);
// The same for the library these recordings make in this order, so that a page can write its next library
// without first copying every recording it keeps.
bool saveReplayRecordings(core::Storage* storage, std::span<const ReplayRecording* const> recordings);

// An invalid recording leaves the library as it was; a valid one replaces the recording of the same id
// and goes first; the oldest beyond ten are dropped.
ReplayLibrary addRecording(ReplayLibrary library, ReplayRecording recording);
ReplayLibrary removeRecording(ReplayLibrary library, std::string_view id);
const ReplayRecording* findRecording(const ReplayLibrary& library, std::optional<std::string_view> id);

}  // namespace lumenfall::v2
