// The page's uncaught errors, unhandled asynchronous failures and console warnings and errors, as the
// browser hands them over. The page starts collecting them before the client application exists and
// keeps them until the client installs its handler.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumenfall::platform {

// One value the page met (an error's reason, a console argument), reduced to what its text form needs.
struct CapturedValue {
  enum class Kind {
    Text,            // a string, or an error object's message: `text` holds it
    Json,            // anything else: `text` holds its JSON after the page's walk (cycles already marked)
    Unrepresentable  // a value without a JSON form
  };
  Kind kind = Kind::Unrepresentable;
  std::string text;
};

struct CapturedProblem {
  enum class Kind { WindowError, UnhandledRejection, ConsoleWarning, ConsoleError };
  Kind kind = Kind::WindowError;
  // The error or reason (one value), or the console arguments in order.
  std::vector<CapturedValue> values;
  // Console problems: the JSON of the list of arguments after the page's walk; none when it had no
  // JSON form.
  std::optional<std::string> argumentsJson;
};

class DiagnosticCapture {
 public:
  virtual ~DiagnosticCapture() = default;
  // Starts handing every problem to `handler` on the event thread, first the ones collected so far.
  // The returned operation stops the capture and gives the console back its own functions.
  virtual std::function<void()> install(std::function<void(const CapturedProblem&)> handler) = 0;
};

}  // namespace lumenfall::platform
