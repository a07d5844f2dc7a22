// A reader of lumenfall-inspect: one of the client's own readers, run on text from standard input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumenfall::inspect {

struct Verdict {
  enum class Kind { Accepted, Rejected, BadOptions, Printed };
  Kind kind;
  // For Rejected: the player-facing message of the reader, when it produces one.
  // For BadOptions: what is wrong with the options, in English.
  // For Printed: the reader's whole output, written as it is (readers that transform rather than judge).
  std::string message;

  static Verdict accepted() { return {Kind::Accepted, {}}; }
  static Verdict rejected(std::string why = {}) { return {Kind::Rejected, std::move(why)}; }
  static Verdict badOptions(std::string why) { return {Kind::BadOptions, std::move(why)}; }
  static Verdict printed(std::string output) { return {Kind::Printed, std::move(output)}; }
};

// Options as given on the command line: "--name value" pairs.
using Options = std::map<std::string, std::string, std::less<>>;

struct Reader {
  std::string_view name;
  // Option names this reader takes (each with one value); others are refused before the reader runs.
  std::vector<std::string_view> optionNames;
  std::string_view optionsUsage;  // e.g. "--profile payment|duel-command-v3-actions-1"
  Verdict (*run)(std::string_view input, const Options& options);
};

// Every reader the tool offers, in the order the usage line lists them.
const std::vector<Reader>& allReaders();

// Reads a whole file named by an option (for readers that check against a second document).
std::optional<std::string> readFileText(const std::string& path);

}  // namespace lumenfall::inspect
