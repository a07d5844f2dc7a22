/*
 * Produces the JavaScript that connects a page to the host, by filling two names into a fixed
 * template. In the page, `invoke` posts a command as JSON text to the WebKit message handler and
 * parses the text it answers with; host events enter through the injected event function, which
 * walks the handlers `listen` stored per event name. That walk uses a copy of the set, so a
 * handler may unsubscribe during delivery, and an error it throws is rethrown from a timer so the
 * remaining handlers still run. Without the message handler, or with a bridge already present, the
 * script defines nothing.
 */
#include "host/platform/webkit_bridge_script.h"

namespace lumenfall::host::platform {
namespace {

// Placeholders become quoted string literals, so the names never need escaping by hand.
constexpr std::string_view kTemplate = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@HANDLER@];
  if (!channel || window.lumenfallHost) return;
  // Taken before any page script runs, so a page cannot swap them under the bridge.
  const post = channel.postMessage.bind(channel);
  const { parse, stringify } = JSON;
  const listeners = new Map();

  // The host's error texts arrive as JSON string literals, so that every character of them (a NUL of a
  // command name too) survives the trip; any other reason is taken as it is.
  const errorOf = (reason) => {
    const text = typeof reason === 'string' ? reason : reason && reason.message;
    if (typeof text !== 'string' || text === '') return new Error(String(reason));
    try {
      const decoded = parse(text);
      if (typeof decoded === 'string') return new Error(decoded);
    } catch (_) {
      // not one of the host's texts
    }
    return new Error(text);
  };

  const invoke = (command, args) => {
    let message;
    try {
      message = stringify({ command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(errorOf(error));
    }
    return post(message).then((answer) => parse(answer), (reason) => { throw errorOf(reason); });
  };

  const schemeUrl = (path, scheme) => `${scheme}://localhost/${encodeURIComponent(path)}`;

  const listen = (event, handler) => {
    const name = String(event);
    if (typeof handler !== 'function') return Promise.reject(new Error('listen needs a handler function'));
    // A wrapper per registration, so the same handler registered twice is removed once per call.
    const entry = (record) => handler(record);
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(entry);
    let removed = false;
    return Promise.resolve(() => {
      if (removed) return;
      removed = true;
      const set = listeners.get(name);
      if (set) set.delete(entry);
    });
  };

  const deliver = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry({ event, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  };

  Object.defineProperty(window, @EVENT@, { value: deliver, enumerable: false, writable: false, configurable: false });
  Object.defineProperty(window, 'lumenfallHost', {
    value: Object.freeze({ invoke, schemeUrl, listen }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
)JS";

// Wraps the text in single quotes and puts a backslash before each quote or backslash, so neither
// can end the literal early: it's becomes 'it\'s'.
std::string jsStringLiteral(std::string_view text) {
  std::string literal = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + "'";
}

// Edits `text` in place. The search resumes behind the inserted value, so a value that contains
// its own placeholder is not expanded again and the loop ends.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string webkitBridgeScript(std::string_view messageHandler, std::string_view eventFunction) {
  std::string script(kTemplate);
  // The literal brings its own quotes, which is why the template writes the placeholders bare.
  replaceAll(script, "@HANDLER@", jsStringLiteral(messageHandler));
  replaceAll(script, "@EVENT@", jsStringLiteral(eventFunction));
  return script;
}

}  // namespace lumenfall::host::platform
