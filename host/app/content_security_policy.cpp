#include "host/app/content_security_policy.h"

#include <initializer_list>

namespace lumenfall::host {
namespace {

void addDirective(std::string& policy, std::string_view name, std::initializer_list<std::string_view> sources) {
  if (!policy.empty()) policy += "; ";
  policy += name;
  for (std::string_view source : sources) {
    policy += ' ';
    policy += source;
  }
}

}  // namespace

std::string contentSecurityPolicy(std::string_view inlineScriptSource) {
  std::string policy;
  addDirective(policy, "default-src", {"'self'"});
  addDirective(policy, "base-uri", {"'self'"});
  // ipc: and http://ipc.localhost are the bridge's own endpoints on web views that carry commands over
  // requests rather than script messages; they are kept so the policy does not depend on the backend.
  addDirective(policy, "connect-src", {"'self'", "ipc:", "http://ipc.localhost", "http:", "https:", "ws:", "wss:"});
  addDirective(policy, "img-src", {"'self'", "http:", "https:", "lmimg:"});
  addDirective(policy, "object-src", {"'none'"});
  // WebAssembly compilation needs 'wasm-unsafe-eval'; it does not allow JavaScript eval.
  addDirective(policy, "script-src", {"'self'", inlineScriptSource, "'wasm-unsafe-eval'"});
  addDirective(policy, "style-src", {"'self'"});
  return policy;
}

}  // namespace lumenfall::host
