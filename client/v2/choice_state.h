// The pending choice as the match state keeps it: when it started, when it expires on this client,
// whether the viewer may answer it, and the check and builder of `choose` commands.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

enum class V2ChoiceStatus { None, Pending, Expired };
std::string_view choiceStatusName(V2ChoiceStatus status);  // "none", "pending", "expired"

struct V2ChoiceState {
  V2ChoiceStatus status = V2ChoiceStatus::None;
  // The projection's V2PendingChoice this state describes; never null.
  std::shared_ptr<const Json> choice;
  std::optional<double> startedAt;  // epoch milliseconds
  std::optional<double> expiresAt;
  bool answerable = false;  // the viewer owns the choice and it has not expired

  const Json& pendingChoice() const { return *choice; }
};

// Status none, a choice {"status": "none"}, no times, not answerable.
V2ChoiceState initialChoiceState();

// The choice state for `pendingChoice` at `now`. A choice re-sent with the same id at the same state
// version keeps the start time of `previous`; a time-out of none never expires, one of 0 (or below)
// expires at once.
V2ChoiceState deriveChoiceState(const V2ChoiceState* previous, std::shared_ptr<const Json> pendingChoice, Viewer viewer,
                                std::optional<double> timeoutMs, double now);

// Whether `answer` may be sent for `state` now: the choice is open, answerable and not expired,
// array answers respect `min` and `max`, number answers to number choices their bounds, and every
// element names one of the options.
bool canAnswerChoice(const V2ChoiceState& state, const Json& answer);

// "desktop-v2-choose-{choiceId}-{stateVersion}": answering one choice twice reuses one command id,
// so the server recognises the repeat.
std::string chooseCommandId(std::string_view choiceId, std::int64_t stateVersion);

// The `choose` command record for `answer`, or none when the answer may not be sent or the choice is
// not pending. Its `stateVersion` and `choiceId` are the choice's own.
std::optional<Json> buildChooseCommand(const V2ChoiceState& state, const Json& answer, std::string_view commandId);

}  // namespace lumenfall::v2
