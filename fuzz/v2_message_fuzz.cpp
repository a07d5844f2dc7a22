// Protocol v2 frames through the message reader and the match store. An input that is a JSON array
// is folded element by element as a packet sequence, so the search reaches gaps, duplicates and
// stale versions. Beyond "no crash", it checks what the store promises: an accepted projection
// passes its check again, the counters never go back, events stay ascending and distinct, and a
// `choose` command is built only for an answer the check allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/core/json_access.h"
#include "client/v2/choice_options.h"
#include "client/v2/match_store.h"
#include "client/v2/projection_checks.h"
#include "client/v2/server_messages.h"

namespace {

using lumenfall::core::Json;
namespace v2 = lumenfall::v2;

constexpr std::size_t kMaxInput = 1 << 18;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkInvariants(const v2::V2MatchState& before, const v2::V2ApplyResult& result, const v2::V2MatchStore& store) {
  const v2::V2MatchState& after = store.state();
  require(after.stateVersion >= before.stateVersion && after.eventSeq >= before.eventSeq);
  require(after.events.size() >= before.events.size());
  require(after.rejectedMessages >= before.rejectedMessages);
  for (std::size_t i = 1; i < after.events.size(); ++i)
    require(after.events[i - 1].eventSeq < after.events[i].eventSeq);
  for (std::size_t i = 1; i < after.bufferedEvents.size(); ++i) {
    require(after.bufferedEvents[i - 1].eventSeq < after.bufferedEvents[i].eventSeq);
  }
  if (result.accepted && after.projection && after.projection != before.projection) {
    require(v2::isV2Projection(*after.projection));
  }
  if (!result.accepted) require(result.reason.has_value());
}

void tryAnswers(const v2::V2ChoiceState& choice) {
  const Json& pending = choice.pendingChoice();
  const std::string_view kind = lumenfall::core::textOf(lumenfall::core::member(pending, "kind"));
  Json all = Json::array();
  for (const Json& option : lumenfall::core::itemsOf(lumenfall::core::member(pending, "options"))) {
    const Json element = v2::answerElementFor(kind, option);
    all.push_back(element);
    const auto command = v2::buildChooseCommand(choice, element, "fuzz");
    require(command.has_value() == v2::canAnswerChoice(choice, element));
  }
  for (const Json& answer : {all, Json(1), Json(true)}) {
    const auto command = v2::buildChooseCommand(choice, answer, "fuzz");
    require(command.has_value() ==
            (choice.status == v2::V2ChoiceStatus::Pending && v2::canAnswerChoice(choice, answer)));
  }
}

void fold(v2::V2MatchStore& store, const Json& packet, double now) {
  const v2::V2MatchState before = store.state();
  const v2::V2ApplyResult result = store.apply(packet, now);
  checkInvariants(before, result, store);
  tryAnswers(store.state().choice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  for (const v2::V2Seat& seat : {v2::V2Seat{}, v2::V2Seat{"room-1", "p1"}}) {
    (void)v2::v2MessageRefusal(frame, seat);
  }
  const Json value = Json::parse(frame, nullptr, false);
  if (value.is_discarded()) return 0;

  v2::V2MatchStore seated(v2::V2MatchStoreOptions{"p1", 1000, 0, [] { return 0.0; }});
  v2::V2MatchStore spectator(v2::V2MatchStoreOptions{std::nullopt, std::nullopt, 0, [] { return 0.0; }});
  double now = 0;
  const auto foldBoth = [&](const Json& packet) {
    now += 400;
    fold(seated, packet, now);
    fold(spectator, packet, now);
    seated.refreshChoice(now + 200);
  };
  if (value.is_array()) {
    for (const Json& packet : value) foldBoth(packet);
  } else {
    foldBoth(value);
  }
  return 0;
}
