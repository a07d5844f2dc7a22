#include "client/cards/card_id_order.h"

#include <algorithm>

namespace lumenfall::cards {
namespace {

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr unsigned char foldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : static_cast<unsigned char>(c);
}

// The digit run starting at `at`, without its leading zeros (a run of zeros keeps none).
std::string_view digitRun(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  std::string_view run = text.substr(start, at - start);
  while (!run.empty() && run.front() == '0') run.remove_prefix(1);
  return run;
}

int compareNumbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Compares units of the two texts: a digit run is one unit ranked as "0", any other byte is one
// unit ranked by its case-folded value. Multi-byte UTF-8 sequences therefore compare in code point
// order, since UTF-8 byte order is code point order.
int compareFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = isDigit(a[i]);
    const bool digitB = isDigit(b[j]);
    if (digitA && digitB) {
      const int order = compareNumbers(digitRun(a, i), digitRun(b, j));
      if (order != 0) return order;
      continue;
    }
    const unsigned char unitA = digitA ? '0' : foldCase(a[i]);
    const unsigned char unitB = digitB ? '0' : foldCase(b[j]);
    if (unitA != unitB) return unitA < unitB ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

int compareCardIds(std::string_view a, std::string_view b) {
  // Identical leading bytes are identical units, so the walk can start where the texts part, taken back
  // to the start of a digit run the parting falls in: sorting thousands of ids that share a prefix, or
  // titles that are equal, would otherwise fold the same bytes over and over.
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t start = 0;
  while (start < common && a[start] == b[start]) ++start;
  while (start > 0 && isDigit(a[start - 1])) --start;
  if (const int folded = compareFolded(a.substr(start), b.substr(start)); folded != 0) return folded;
  const int plain = a.compare(b);
  return plain < 0 ? -1 : plain > 0 ? 1 : 0;
}

}  // namespace lumenfall::cards
