// Subtrees built only when what they show changed.
//
// A render builds the whole view, serialises it and lets the browser glue diff all of it. A large part
// that did not change (the deck list while the player types a search, a table's mats while the chat
// moves) can be wrapped in `memo`: during a render, a subtree whose key and inputs are those of the last
// frame is neither built nor sent, and the browser keeps the DOM it shows. The inputs must cover
// everything the subtree reads; its handlers stay the ones built with it, so they must reach changing
// state through references (as handlers do), never through copies of it. Outside a render (native view
// tests) the subtree is always built.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "client/ui/node.h"

namespace lumenfall::ui {

Node memo(std::string key, std::uint64_t inputs, const std::function<Node()>& build);

// The inputs of a subtree as one number: texts, numbers, booleans and pointers, mixed in order.
class MemoInputs {
 public:
  template <class T>
  MemoInputs& add(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      mix(std::hash<std::string_view>{}(std::string_view(value)));
    } else {
      mix(std::hash<T>{}(value));
    }
    return *this;
  }
  std::uint64_t value() const { return state_; }

 private:
  void mix(std::uint64_t hash) {
    // splitmix64 of the running state and the next hash: order matters, neighbours do not cancel.
    std::uint64_t z = state_ ^ (hash + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    state_ = z ^ (z >> 31);
  }
  std::uint64_t state_ = 0x2545f4914f6cdd1dULL;
};

template <class... T>
std::uint64_t memoInputs(const T&... values) {
  MemoInputs inputs;
  (inputs.add(values), ...);
  return inputs.value();
}

namespace detail {

// What a render tells `memo`: the keys and inputs the browser shows, and the keys this frame has used.
struct MemoFrame {
  const std::unordered_map<std::string, std::uint64_t>* shown = nullptr;
  std::unordered_set<std::string> used;
};
// The frame being built, or none outside a render. The client runs on one thread.
MemoFrame*& activeMemoFrame();

}  // namespace detail
}  // namespace lumenfall::ui
