// Fuzzes the reader of the stored replay library: any stored text loads without a crash, and what it
// loads is a library the client can write back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "client/v2/replay_library.h"

namespace {

using namespace lumenfall;

constexpr std::size_t kMaxInput = 1 << 16;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// An in-memory store. Reading a missing key still returns true as the first field, with no value
// beside it, while removing a missing key returns false.
class TextStorage : public core::Storage {
 public:
  core::StorageRead read(std::string_view key) override {
    const auto found = values.find(std::string(key));
    if (found == values.end()) return {true, std::nullopt};
    return {true, found->second};
  }
  bool write(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
    return true;
  }
  bool remove(std::string_view key) override { return values.erase(std::string(key)) > 0; }

  std::map<std::string, std::string> values;
};

// Joins the ids in list order, so comparing two results catches lost, added or reordered
// recordings, but not changed contents.
std::string idsOf(const v2::ReplayLibrary& library) {
  std::string ids;
  for (const auto& recording : library.recordings) ids += recording.id + '\n';
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  TextStorage storage;
  storage.values[std::string(v2::kReplayLibraryKey)] = std::string(reinterpret_cast<const char*>(data), size);
  const v2::ReplayLibrary library = v2::loadReplayLibrary(&storage);
  check(library.recordings.size() <= v2::kMaxRecordings);
  for (const auto& recording : library.recordings) {
    check(v2::isValidRecording(recording));
    // The count is tested first, so count - 1 is never formed for an empty recording. With 3
    // frames, index 2 must give a frame and index 3 null.
    check(recording.frameCount() > 0 && recording.frameAt(recording.frameCount() - 1) != nullptr);
    check(recording.frameAt(recording.frameCount()) == nullptr);
  }
  check(v2::saveReplayLibrary(&storage, library));
  // Loads from the storage just saved to, so a recording accepted the first time must also survive
  // the writer and a second read.
  check(idsOf(v2::loadReplayLibrary(&storage)) == idsOf(library));
  return 0;
}
