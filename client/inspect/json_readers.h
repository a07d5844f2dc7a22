#pragma once

#include "client/inspect/reader.h"

namespace lumenfall::inspect {

// `json-value`: the input parses as JSON and passes isJsonValue.
Reader jsonValueReader();

}  // namespace lumenfall::inspect
