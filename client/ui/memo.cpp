#include "client/ui/memo.h"

namespace lumenfall::ui {

namespace detail {

MemoFrame*& activeMemoFrame() {
  static MemoFrame* frame = nullptr;
  return frame;
}

}  // namespace detail

Node memo(std::string key, std::uint64_t inputs, const std::function<Node()>& build) {
  detail::MemoFrame* frame = detail::activeMemoFrame();
  // A key met twice in one frame names two subtrees: neither is remembered under it after the first.
  const bool fresh = frame && frame->used.insert(key).second;
  if (fresh) {
    const auto shown = frame->shown->find(key);
    if (shown != frame->shown->end() && shown->second == inputs) {
      Node standIn;
      standIn.tag = "#memo";
      standIn.key = key;
      standIn.memoKey = std::move(key);
      standIn.memoInputs = inputs;
      standIn.memoReused = true;
      return standIn;
    }
  }
  Node built = build();
  if (!fresh || built.isText()) return built;
  // The key keeps the subtree's identity among its siblings, so the browser finds it wherever it moves.
  if (built.key.empty()) built.key = key;
  built.memoKey = std::move(key);
  built.memoInputs = inputs;
  return built;
}

}  // namespace lumenfall::ui
