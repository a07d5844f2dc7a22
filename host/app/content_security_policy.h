// The content security policy served with every page of the client application.
#pragma once

#include <string>
#include <string_view>

namespace lumenfall::host {

// `inlineScriptSource` is the "'sha256-…'" source of the one inline script the pages may run.
std::string contentSecurityPolicy(std::string_view inlineScriptSource);

}  // namespace lumenfall::host
