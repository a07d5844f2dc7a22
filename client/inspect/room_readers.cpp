/*
 * Adapts the room message and foundation projection readers to the inspect tool. The first takes
 * raw text and explains a rejection with one of two fixed texts; the second parses the JSON here
 * and rejects without a message.
 */
#include "client/inspect/room_readers.h"

#include "client/room/foundation_records.h"
#include "client/room/server_messages.h"
#include "client/room/session_error_texts.h"

namespace lumenfall::inspect {

Reader roomMessageReader() {
  return {"room-message", {}, "", [](std::string_view input, const Options&) {
            const auto read = room::readServerMessage(input);
            if (read.ok()) return Verdict::accepted();
            // Unreadable input gets its own text; any other read problem shares the unrecognised
            // message.
            if (read.error() == core::ReadProblem::Unreadable)
              return Verdict::rejected(std::string(room::kUnreadableDataText));
            return Verdict::rejected(std::string(room::kUnrecognisedMessageText));
          }};
}

Reader foundationProjectionReader() {
  return {"foundation-projection", {}, "", [](std::string_view input, const Options&) {
            const auto value = core::Json::parse(input, nullptr, false);
            // The discarded test comes first so that the projection reader is given successfully
            // parsed JSON alone.
            if (value.is_discarded() || !room::readFoundationProjection(value)) return Verdict::rejected();
            return Verdict::accepted();
          }};
}

}  // namespace lumenfall::inspect
