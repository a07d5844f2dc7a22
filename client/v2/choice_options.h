// Options of a pending choice or a play target: their identity and what an answer names them by.
#pragma once

#include <string>

#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

// What makes two options of one choice the same option: the object reference's objectId and
// zoneEntryId joined by a colon, or, without one, the word id, a colon and the option's id.
std::string choiceOptionKey(const Json& option);

// The answer element that stands for choosing `option` of a choice of kind `kind`: the object
// reference for object kinds, {"objectId"} for a select-objects option without one, else the
// option's value, or its id when it has none.
Json answerElementFor(std::string_view kind, const Json& option);

}  // namespace lumenfall::v2
