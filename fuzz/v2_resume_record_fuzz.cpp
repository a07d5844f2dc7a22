// Fuzzes the reader of the stored protocol v2 seat: any stored text gives a seat or none, never a
// crash, and a seat read back from what the writer stores is the same seat.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "client/v2/session_resume_record.h"

namespace {

using namespace lumenfall;

// Large inputs only repeat what small ones already reach, and slow every run down.
constexpr std::size_t kMaxInput = 1 << 14;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// Local storage as the reader and the writer meet it.
class TextStorage : public core::Storage {
 public:
  core::StorageRead read(std::string_view key) override {
    const auto it = entries.find(key);
    if (it == entries.end()) return {true, std::nullopt};
    return {true, it->second};
  }
  bool write(std::string_view key, std::string_view value) override {
    entries[std::string(key)] = std::string(value);
    return true;
  }
  bool remove(std::string_view key) override {
    if (const auto it = entries.find(key); it != entries.end()) entries.erase(it);
    return true;
  }
  std::map<std::string, std::string, std::less<>> entries;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextStorage storage;
  storage.entries[std::string(v2::kV2ResumeRecordKey)] = std::string(text);
  const auto seat = v2::readV2ResumeRecord(storage);
  check(seat == v2::parseV2ResumeRecord(text));
  if (!seat) return 0;
  TextStorage again;
  check(v2::writeV2ResumeRecord(again, seat));
  check(v2::readV2ResumeRecord(again) == seat);
  return 0;
}
