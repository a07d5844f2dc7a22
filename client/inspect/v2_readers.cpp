/*
 * Builds the inspector's reader for single protocol v2 frames: the options become an optional room
 * and viewer, and a refusal, if there is one, supplies the text of the rejected verdict.
 */
#include "client/inspect/v2_readers.h"

#include "client/v2/server_messages.h"

namespace lumenfall::inspect {
namespace {

// An option that was not given yields nullopt, which stays distinct from one given as an empty
// string.
std::optional<std::string> optionValue(const Options& options, std::string_view name) {
  const auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  return found->second;
}

}  // namespace

Reader v2MessageReader() {
  return {"v2-message",
          {"viewer", "room"},
          "[--viewer PLAYER_ID] [--room ROOM_ID]",
          [](std::string_view input, const Options& options) {
            const v2::V2Seat seat{optionValue(options, "room"), optionValue(options, "viewer")};
            const std::optional<std::string> refusal = v2::v2MessageRefusal(input, seat);
            return refusal ? Verdict::rejected(*refusal) : Verdict::accepted();
          }};
}

}  // namespace lumenfall::inspect
