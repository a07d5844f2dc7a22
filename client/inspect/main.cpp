// lumenfall-inspect READER [--option value ...] < input
//
// Runs one of the client's own readers on standard input, so that a developer or a peer's author can
// check a captured message or stored record exactly as the client would. Prints "accepted" (exit 0),
// or "rejected" and the reader's player-facing message if it has one (exit 1); usage errors exit 2.
// Readers that transform (redact-text, sanitize-data) print their result instead, exactly, and exit 0.
#include <iostream>
#include <iterator>
#include <string>

#include "client/inspect/reader.h"

namespace {

using lumenfall::inspect::Options;
using lumenfall::inspect::Reader;
using lumenfall::inspect::Verdict;

int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "lumenfall-inspect: " << problem << "\n";
  std::cerr << "usage: lumenfall-inspect READER [OPTIONS] < input\nreaders:\n";
  for (const Reader& reader : lumenfall::inspect::allReaders()) {
    std::cerr << "  " << reader.name;
    if (!reader.optionsUsage.empty()) std::cerr << " " << reader.optionsUsage;
    std::cerr << "\n";
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no reader named");
  const std::string name = argv[1];
  const Reader* reader = nullptr;
  for (const Reader& candidate : lumenfall::inspect::allReaders()) {
    if (candidate.name == name) reader = &candidate;
  }
  if (!reader) return usage("unknown reader: " + name);

  Options options;
  for (int i = 2; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag.rfind("--", 0) != 0 || i + 1 >= argc) return usage("bad option: " + flag);
    const std::string optionName = flag.substr(2);
    bool known = false;
    for (auto allowed : reader->optionNames) known = known || allowed == optionName;
    if (!known) return usage("reader " + name + " takes no option " + flag);
    options[optionName] = argv[i + 1];
  }

  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const Verdict verdict = reader->run(input, options);
  switch (verdict.kind) {
    case Verdict::Kind::Accepted:
      std::cout << "accepted\n";
      return 0;
    case Verdict::Kind::Rejected:
      std::cout << "rejected\n";
      if (!verdict.message.empty()) std::cout << verdict.message << "\n";
      return 1;
    case Verdict::Kind::BadOptions:
      return usage(verdict.message);
    case Verdict::Kind::Printed:
      std::cout << verdict.message << std::flush;
      return 0;
  }
  return 2;
}
