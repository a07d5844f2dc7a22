#include "client/inspect/room_readers.h"

#include "client/room/foundation_records.h"
#include "client/room/server_messages.h"

namespace lumenfall::inspect {

Reader roomMessageReader() {
  return {"room-message", {}, "", [](std::string_view input, const Options&) {
            const auto read = room::readServerMessage(input);
            if (read.ok()) return Verdict::accepted();
            if (read.error() == core::ReadProblem::Unreadable) return Verdict::rejected("服务端返回了无法识别的数据。");
            return Verdict::rejected("服务端返回了无法识别的消息。");
          }};
}

Reader foundationProjectionReader() {
  return {"foundation-projection", {}, "", [](std::string_view input, const Options&) {
            const auto value = core::Json::parse(input, nullptr, false);
            if (value.is_discarded() || !room::readFoundationProjection(value)) return Verdict::rejected();
            return Verdict::accepted();
          }};
}

}  // namespace lumenfall::inspect
