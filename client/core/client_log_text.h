// Reading the stored client log without a JSON tree. The log this client writes is compact JSON whose
// entries are already normalised, and the usual start finds up to 2000 of them (512 KiB); parsing them
// into a tree, normalising each again and writing each back was most of the client's start in the
// desktop window's interpreter. What is read here is checked to be exactly what writing the entry
// would store, so it can be kept as its text.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace lumenfall::core {

// The stored list's entries as their texts, when every one of them is exactly the compact JSON that
// normalising and writing its entry gives: the fields at, level, source, message and optional data in
// that order, the time a date, the level one of the four, the texts redacted and within their bounds,
// the data a sanitised record of at most 8 KiB with plain integers. None for anything else (another
// layout, a value that normalising would change, text that is not JSON), which the caller then reads
// as a JSON document.
std::optional<std::vector<std::string_view>> readCanonicalClientLog(std::string_view stored);

}  // namespace lumenfall::core
