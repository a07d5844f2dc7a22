#pragma once

#include <string>
#include <string_view>

#include "client/inspect/reader.h"

namespace lumenfall::inspect {

// `redact-text`: prints the input text after the diagnostic text redaction, nothing added.
Reader redactTextReader();
// `sanitize-data`: prints the compact JSON of the sanitised input record ({} for anything else).
Reader sanitizeDataReader();

// The readers' transformations themselves, for tests and fuzzing.
std::string redactTextOutput(std::string_view input);
std::string sanitizeDataOutput(std::string_view input);

}  // namespace lumenfall::inspect
