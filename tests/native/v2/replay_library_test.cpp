// The replay library as stored texts meet it, and the captures that feed it.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/compact_json.h"
#include "client/platform/fake/memory_storage.h"
#include "client/v2/replay_capture.h"
#include "client/v2/replay_library.h"
#include "tests/native/duel/duel_fixtures.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2 {
namespace {

using core::Json;

// Loads the fixture anew on each call, so a test can change a frame freely. State and event clocks
// are set separately because the library checks each for going backwards. These frames are seen by
// p2 in match m-3.
Json legacyFrame(int stateVersion, int eventSeq) {
  Json frame = duel::testing::loadFixture(duel::testing::kV3);
  frame["match"]["stateVersion"] = stateVersion;
  frame["match"]["eventSeq"] = eventSeq;
  return frame;
}

// A valid frame of the same match seen from the other seat.
Json otherViewerFrame(int stateVersion, int eventSeq) {
  Json frame = duel::testing::loadFixture(duel::testing::kV1);
  // Gives both fixtures one match id, so a recording that mixes them can fail only over its
  // viewers.
  frame["match"]["matchId"] = "m-3";
  frame["match"]["stateVersion"] = stateVersion;
  frame["match"]["eventSeq"] = eventSeq;
  return frame;
}

Json v2Frame(int stateVersion, int eventSeq) {
  Json frame = testing::baseProjection();
  frame["stateVersion"] = stateVersion;
  frame["eventSeq"] = eventSeq;
  // The pending choice carries a state version of its own, which is moved along with the frame's.
  frame["pendingChoice"]["stateVersion"] = stateVersion;
  // Starts without embedded events, so the events in a captured frame are those a test passes in.
  frame["events"] = Json::array();
  return frame;
}

Json legacyRecord(std::string id, std::vector<Json> frames) {
  return Json{{"id", id},
              {"roomId", "room-1"},
              {"title", "晨星 vs 暮影"},
              {"savedAt", "2026-12-17T00:00:00.000Z"},
              {"frames", Json(std::move(frames))}};
}

// In the v2 form the frames sit under v2Frames while the legacy list is still present and empty.
// Passing legacyFrames builds the mixed record that loading refuses.
Json v2Record(std::string id, std::vector<Json> frames, Json legacyFrames = Json::array()) {
  return Json{{"id", id},
              {"roomId", "room-1"},
              {"title", "晨星 vs 暮影"},
              {"savedAt", "now"},
              {"frames", std::move(legacyFrames)},
              {"v2Frames", Json(std::move(frames))}};
}

std::string libraryText(std::vector<Json> recordings, Json schema = 1) {
  return core::compactJson(Json{{"schemaVersion", schema}, {"recordings", Json(std::move(recordings))}});
}

std::vector<std::string> idsOf(const ReplayLibrary& library) {
  std::vector<std::string> ids;
  for (const auto& r : library.recordings) ids.push_back(r.id);
  return ids;
}

// Faults act at two levels. A fault in the library itself, such as another schema, an extra key or
// more than ten recordings, discards everything. A fault in one recording drops only that one,
// which is why "v2:b" survives beside a recording of 301 frames.
TEST(ReplayLibrary, LoadKeepsOnlyValidRecordingsOfAValidLibrary) {
  const Json goodLegacy = legacyRecord("a", {legacyFrame(7, 19), legacyFrame(8, 20)});
  const Json goodV2 = v2Record("v2:b", {v2Frame(7, 5), v2Frame(9, 6)});
  std::vector<Json> eleven(11, goodLegacy);
  // Distinct ids make the count of eleven the only fault; equal ids would bring in the duplicate
  // rule as well.
  for (int i = 0; i < 11; ++i) eleven[i]["id"] = "r" + std::to_string(i);
  Json nullViewer = v2Frame(7, 5);
  nullViewer["viewerPlayerId"] = nullptr;
  Json withExtraKey = goodLegacy;
  withExtraKey["note"] = "x";

  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases{
      {"nothing stored", std::nullopt, {}},
      {"unreadable", "{\"schemaVersion\":1,", {}},
      {"another schema", libraryText({goodLegacy}, 2), {}},
      {"extra library key", R"({"schemaVersion":1,"recordings":[],"x":0})", {}},
      {"more than ten", libraryText(eleven), {}},
      {"both forms", libraryText({goodLegacy, goodV2}), {"a", "v2:b"}},
      {"same id twice keeps the first", libraryText({goodV2, v2Record("v2:b", {v2Frame(7, 5)})}), {"v2:b"}},
      {"301 frames", libraryText({legacyRecord("x", std::vector<Json>(301, legacyFrame(7, 19))), goodV2}), {"v2:b"}},
      {"two viewers (each frame valid alone)",
       libraryText({legacyRecord("x", {legacyFrame(7, 19), otherViewerFrame(8, 20)})}),
       {}},
      {"event clock goes back", libraryText({legacyRecord("x", {legacyFrame(7, 19), legacyFrame(8, 18)})}), {}},
      {"state clock goes back", libraryText({v2Record("x", {v2Frame(9, 5), v2Frame(8, 6)})}), {}},
      {"v2 with legacy frames", libraryText({v2Record("x", {v2Frame(7, 5)}, Json::array({legacyFrame(7, 19)}))}), {}},
      {"v2 frame without viewer", libraryText({v2Record("x", {nullViewer})}), {}},
      {"no frames", libraryText({legacyRecord("x", {}), goodLegacy}), {"a"}},
      {"extra recording key", libraryText({withExtraKey}), {}},
  };
  // Guards the row with two viewers: if this frame were invalid by itself, that row would pass
  // without testing the mix.
  ASSERT_TRUE(duel::isAcceptedDuelProjection(otherViewerFrame(8, 20)));
  for (const Case& c : cases) {
    platform::MemoryStorage storage;
    if (c.stored) storage.entries[std::string(kReplayLibraryKey)] = *c.stored;
    EXPECT_EQ(idsOf(loadReplayLibrary(&storage)), c.kept) << c.name;
    // Loading only reads, even when it has dropped recordings, so stored text is not rewritten
    // behind the user's back.
    EXPECT_EQ(storage.writeCount, 0) << c.name;
  }
  platform::MemoryStorage failing;
  // The stored library is valid, so an empty result can only come from the failed read.
  failing.entries[std::string(kReplayLibraryKey)] = libraryText({goodLegacy});
  failing.failReads = true;
  EXPECT_TRUE(loadReplayLibrary(&failing).recordings.empty());
  EXPECT_TRUE(loadReplayLibrary(nullptr).recordings.empty());
}

TEST(ReplayLibrary, SaveWritesEachFormExactlyAndRefusesWhatCouldNotBeLoaded) {
  ReplayLibrary library;
  // The result of reading is dereferenced unchecked, so the record passed in has to be valid.
  library = addRecording(library, *readReplayRecording(legacyRecord("a", {legacyFrame(7, 19)})));
  // Added last and therefore placed first, which is why index 0 below is the v2 recording and
  // index 1 the legacy one.
  library = addRecording(library, *readReplayRecording(v2Record("v2:b", {v2Frame(7, 5)})));
  platform::MemoryStorage storage;
  ASSERT_TRUE(saveReplayLibrary(&storage, library));
  const Json stored = Json::parse(storage.entries[std::string(kReplayLibraryKey)]);
  // Compact, each recording's members in the one order of its form, its frames as they were kept.
  EXPECT_EQ(storage.entries[std::string(kReplayLibraryKey)], core::compactJson(stored));
  const auto keysOf = [](const Json& record) {
    std::vector<std::string> keys;
    // The expected lists are not alphabetical, so this comparison relies on Json keeping its
    // members in the order they were inserted.
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
  };
  ASSERT_TRUE(stored["recordings"].is_array());
  EXPECT_EQ(keysOf(stored["recordings"][0]),
            (std::vector<std::string>{"id", "roomId", "title", "savedAt", "frames", "v2Frames"}));
  EXPECT_EQ(keysOf(stored["recordings"][1]), (std::vector<std::string>{"id", "roomId", "title", "savedAt", "frames"}));
  EXPECT_EQ(stored["recordings"][0]["v2Frames"], Json(*library.recordings[0].v2Frames));
  EXPECT_EQ(stored["recordings"][1]["frames"], Json(library.recordings[1].frames));
  EXPECT_EQ(stored["schemaVersion"], 1);
  ASSERT_EQ(stored["recordings"].size(), 2u);
  // The legacy form omits v2Frames altogether, whereas the v2 form keeps an empty frames list.
  EXPECT_FALSE(stored["recordings"][1].contains("v2Frames"));
  EXPECT_EQ(stored["recordings"][0]["frames"], Json::array());
  EXPECT_EQ(idsOf(loadReplayLibrary(&storage)), (std::vector<std::string>{"v2:b", "a"}));

  // A full storage: the answer is no, and what was stored stays.
  const std::string before = storage.entries[std::string(kReplayLibraryKey)];
  storage.failWrites = true;
  // Saves a library that differs from the stored one, so a write that went through would show in
  // the comparison below.
  EXPECT_FALSE(saveReplayLibrary(&storage, removeRecording(library, "a")));
  EXPECT_EQ(storage.entries[std::string(kReplayLibraryKey)], before);
  // Writes work again from here, so the refusals that follow come from checking the library and
  // not from the storage.
  storage.failWrites = false;

  // Loading would keep only the first of two recordings with one id, so saving refuses the pair
  // instead of losing one later.
  ReplayLibrary twice = library;
  twice.recordings.push_back(library.recordings.front());
  EXPECT_FALSE(saveReplayLibrary(&storage, twice));
  ReplayLibrary broken = library;
  broken.recordings.front().title.clear();
  EXPECT_FALSE(saveReplayLibrary(&storage, broken));
  EXPECT_EQ(storage.entries[std::string(kReplayLibraryKey)], before);
  EXPECT_FALSE(saveReplayLibrary(nullptr, library));
}

TEST(ReplayLibrary, AddKeepsTheNewestTenAndReplacesBySameId) {
  ReplayLibrary library;
  // Eleven additions to a library of ten, each going to the front, push out exactly one.
  for (int i = 0; i < 11; ++i) {
    library = addRecording(library, *readReplayRecording(legacyRecord("r" + std::to_string(i), {legacyFrame(7, 19)})));
  }
  ASSERT_EQ(library.recordings.size(), 10u);
  EXPECT_EQ(library.recordings.front().id, "r10");
  EXPECT_EQ(library.recordings.back().id, "r1");  // r0, the oldest, was pushed out

  // Replacing r5 keeps the size at ten but moves the recording to the front, with its two new
  // frames in place of the old one.
  library = addRecording(library, *readReplayRecording(legacyRecord("r5", {legacyFrame(7, 19), legacyFrame(8, 20)})));
  ASSERT_EQ(library.recordings.size(), 10u);
  EXPECT_EQ(library.recordings.front().id, "r5");
  EXPECT_EQ(library.recordings.front().frameCount(), 2u);

  // A new id rules out a replacement, so the missing frames are the only reason the library comes
  // back unchanged.
  ReplayRecording invalid = library.recordings.front();
  invalid.id = "new";
  invalid.frames.clear();
  EXPECT_EQ(idsOf(addRecording(library, invalid)), idsOf(library));
  EXPECT_EQ(findRecording(library, "r7")->id, "r7");
  EXPECT_EQ(findRecording(library, std::nullopt), nullptr);
  // The library passed here is a temporary, so the result is compared at once and not kept.
  EXPECT_EQ(findRecording(removeRecording(library, "r7"), "r7"), nullptr);
}

TEST(ReplayCapture, LegacyCaptureKeepsEachNewFrameOnceUpToItsLimit) {
  // Each step takes the previous capture and returns the next one, with a notice when the user
  // should be told something. Without a frame there is nothing to start from.
  LegacyCaptureStep step = legacyCaptureStep({}, nullptr, "room-1");
  EXPECT_TRUE(step.capture.frames.empty());
  const Json first = legacyFrame(7, 19);
  step = legacyCaptureStep(step.capture, &first, std::nullopt);
  EXPECT_TRUE(step.capture.frames.empty()) << "no room, no capture";
  step = legacyCaptureStep(step.capture, &first, "room-1");
  // The same frame arrives a second time and is not stored again.
  step = legacyCaptureStep(step.capture, &first, "room-1");
  // The key joins room, match and viewer; a change in any of them means a different capture.
  EXPECT_EQ(step.capture.key, "room-1:m-3:p2");
  EXPECT_EQ(step.capture.frames.size(), 1u);

  Json next = first;
  // The first frame is already held, so 299 more make 300, ending at state version 306 and event
  // 318. Both clocks rise on every turn, which makes each frame new.
  for (int i = 1; i < 300; ++i) {
    next["match"]["stateVersion"] = 7 + i;
    next["match"]["eventSeq"] = 19 + i;
    step = legacyCaptureStep(std::move(step.capture), &next, "room-1");
  }
  ASSERT_EQ(step.capture.frames.size(), 300u);
  // Reaching the limit is silent; the notice comes with the first frame that is turned away.
  EXPECT_FALSE(step.notice);
  // Both clocks are well past the last frame, so only the limit can keep this one out.
  const Json beyond = legacyFrame(400, 400);
  step = legacyCaptureStep(step.capture, &beyond, "room-1");
  EXPECT_EQ(step.capture.frames.size(), 300u);
  EXPECT_EQ(step.notice, std::string(kLegacyCaptureFullText));

  const ReplayRecording recording = legacyRecording(step.capture, "room-1", "2026-12-17T00:00:00.000Z");
  EXPECT_EQ(recording.title, "晨星 vs 暮影");
  EXPECT_TRUE(isValidRecording(recording));

  Json peeking = legacyFrame(1, 1);
  peeking["viewerPlayerId"] = nullptr;  // a spectator frame that still carries hands
  // Room-2 would give a new key if the frame were accepted, so the unchanged key shows that the
  // check comes before any switch.
  step = legacyCaptureStep(step.capture, &peeking, "room-2");
  EXPECT_EQ(step.capture.key, "room-1:m-3:p2") << "a frame that fails its check starts nothing";
  const Json otherSeat = otherViewerFrame(1, 1);
  // A valid frame under another key starts over with one frame. Its clocks of 1 are far below the
  // 306 and 318 held before, yet they are not compared across keys.
  step = legacyCaptureStep(step.capture, &otherSeat, "room-2");
  EXPECT_EQ(step.capture.key, "room-2:m-3:p1");
  EXPECT_EQ(step.capture.frames.size(), 1u);
}

// The event the viewer p1 may see, numbered `seq`.
Json event(int seq, const char* audienceOwner = "p1") {
  Json e = testing::baseEvent();
  e["eventSeq"] = seq;
  e["audience"] = Json{{"visibility", "owner-only"}, {"ownerPlayerId", audienceOwner}};
  // The payload is reduced to one public field, so the audience alone decides whether p1 may see
  // the event.
  e["payload"] = Json{{"playerId", {{"visibility", "public"}, {"value", "p1"}}}};
  return e;
}

V2EventList eventsOf(std::vector<Json> list) {
  std::vector<V2StoredEvent> stored;
  for (Json& e : list) {
    // Read before the event is moved into shared storage on the next line; afterwards it would be
    // gone.
    const auto seq = e["eventSeq"].get<std::int64_t>();
    stored.push_back({seq, 7, std::make_shared<const Json>(std::move(e))});
  }
  return V2EventList::of(std::move(stored));
}

// Follows one capture through five steps. An accepted frame takes in the viewer's events numbered
// above the last one captured and up to the frame's own event clock, so no event appears in two
// frames.
TEST(ReplayCapture, V2FramesHoldOnlyTheViewersNewEventsAndClocksOnlyGoForward) {
  const std::optional<std::string> room = "room-1", seat = "p1";
  Json p = v2Frame(7, 5);
  V2CaptureStep step = v2CaptureStep(std::nullopt, room, seat, &p, eventsOf({event(3), event(4, "p2"), event(5)}));
  ASSERT_TRUE(step.capture);
  EXPECT_FALSE(step.notice);
  EXPECT_EQ(step.capture->key, "v2:room-1:match-1:p1");
  // Refers into the current capture, so it must be used before step is assigned again.
  const Json& firstEvents = step.capture->frames.back()["events"];
  ASSERT_EQ(firstEvents.size(), 2u) << "the event of another owner is left out";
  EXPECT_EQ(firstEvents[0]["eventSeq"], 3);
  EXPECT_EQ(step.capture->lastEventSeq, 5);

  step = v2CaptureStep(step.capture, room, seat, &p, eventsOf({event(3), event(5)}));
  EXPECT_EQ(step.capture->frames.size(), 1u) << "the same projection twice is one frame";
  EXPECT_FALSE(step.notice);

  Json later = v2Frame(9, 7);
  later["events"] = Json::array({event(7)});
  // The last captured event is 5 and the frame stands at 7. From the list 3 and 5 are too old and
  // 8 is too new, which leaves 6, and the frame itself embeds 7.
  step = v2CaptureStep(step.capture, room, seat, &later, eventsOf({event(3), event(5), event(6), event(8)}));
  ASSERT_EQ(step.capture->frames.size(), 2u);
  const Json& laterEvents = step.capture->frames.back()["events"];
  ASSERT_EQ(laterEvents.size(), 2u) << "nothing at or below 5 again, nothing above the frame's own 7";
  EXPECT_EQ(laterEvents[0]["eventSeq"], 6);
  EXPECT_EQ(laterEvents[1]["eventSeq"], 7);

  // Only the state version goes back, from 9 to 8, while the event clock stays at 7; one clock is
  // enough to refuse the frame.
  Json older = v2Frame(8, 7);
  step = v2CaptureStep(step.capture, room, seat, &older, {});
  EXPECT_EQ(step.notice, std::string(kV2ClockBackText));
  EXPECT_EQ(step.capture->frames.size(), 2u);
  EXPECT_FALSE(isFinished(*step.capture));

  // The event clock stays at 7 and no events are passed, but the state version rises to 10, so the
  // frame is taken. Its winner is what marks the capture as finished.
  Json ended = v2Frame(10, 7);
  ended["winnerPlayerId"] = "p1";
  step = v2CaptureStep(step.capture, room, seat, &ended, {});
  EXPECT_TRUE(isFinished(*step.capture));
  const ReplayRecording recording = v2Recording(*step.capture, "2026-12-17T00:00:00.000Z");
  EXPECT_EQ(recording.title, "晨星 vs 暮影");
  EXPECT_TRUE(isValidRecording(recording));
  // The frames at state versions 7, 9 and 10; the repeated and the older one left no trace.
  EXPECT_EQ(recording.frameCount(), 3u);
}

// Every case starts without a capture and must end without one. A missing projection is no error
// and gives no notice, while a broken one does. An unknown seat is answered like a wrong one,
// since the frame can't be matched to the player.
TEST(ReplayCapture, V2FramesThatCannotBeTrustedAreRefusedWithTheirNotice) {
  const Json p = v2Frame(7, 5);
  Json broken = p;
  broken.erase("players");
  struct Case {
    const Json* projection;
    std::optional<std::string> room, seat;
    std::optional<std::string> notice;
  };
  for (const Case& c :
       {Case{nullptr, "room-1", "p1", std::nullopt}, Case{&broken, "room-1", "p1", std::string(kV2FrameRefusedText)},
        Case{&p, "room-1", "p2", std::string(kV2OtherViewerText)},
        Case{&p, "room-1", std::nullopt, std::string(kV2OtherViewerText)},
        Case{&p, std::nullopt, "p1", std::string(kV2NoRoomText)}}) {
    const V2CaptureStep step = v2CaptureStep(std::nullopt, c.room, c.seat, c.projection, {});
    EXPECT_FALSE(step.capture);
    EXPECT_EQ(step.notice, c.notice);
  }
  // The v2 limit is 4096 frames, apart from the 300 of the legacy capture, and the text has to
  // name the same number.
  EXPECT_EQ(v2CaptureFullText(), "V2 回放已达到 4096 帧上限，本局未自动保存。");
}

}  // namespace
}  // namespace lumenfall::v2
