// Turns views into frames for the browser and routes the browser's events back to handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/ui/node.h"

namespace lumenfall::ui {

// Where frames go: the browser glue in the web build, nothing in native tests.
class RenderSurface {
 public:
  virtual ~RenderSurface() = default;
  // Calls Renderer::frame once, at the next animation frame.
  virtual void requestFrame() = 0;
  // Patches the page to the serialised tree.
  virtual void patch(const std::string& serialisedTree) = 0;
};

// The compact form that crosses to JavaScript once per render:
//   text node:  "text"
//   element:    [tag, key or null, {attrs}, {props}, {event: handlerId | [handlerId, true] |
//                [handlerId, ["Key", ...]]}, [children]]
// wrapped as {"generation": N, "tree": element}. Handler ids number the tree's listeners in order.
// A renderer also writes memoised subtrees (client/ui/memo.h) as [1, key, element] the first time and
// [0, key] while the browser keeps showing them; their handlers have ids of their own, from
// Renderer::kMemoHandlerBase on.
std::string serialiseTree(const Node& root, std::uint32_t generation, std::vector<Handler>& handlers);

// Reads the browser's event record (JSON text); a malformed record yields an event of type "".
Event parseEvent(std::string_view json);

class Renderer {
 public:
  Renderer(RenderSurface& surface, std::function<Node()> view);

  // Something the view reads changed: render once at the next frame, however often this is called.
  void invalidate();
  // The animation frame: build the view, number its handlers and patch the page.
  void frame();
  // An event from the page. Events of an older render are ignored: their handler ids name other
  // handlers now.
  void dispatch(std::uint32_t generation, std::uint32_t handlerId, const Event& event);

  // A memoised subtree the browser shows: its inputs, its handlers' ids and the subtrees inside it.
  struct MemoEntry {
    std::uint64_t inputs = 0;
    std::vector<std::uint32_t> handlerIds;
    std::vector<std::string> nested;
  };
  using MemoTable = std::unordered_map<std::string, MemoEntry>;
  // Handler ids from here on belong to memoised subtrees; they are never given twice.
  static constexpr std::uint32_t kMemoHandlerBase = 1u << 30;

 private:
  RenderSurface& surface_;
  std::function<Node()> view_;
  std::vector<Handler> handlers_;
  std::uint32_t generation_ = 0;
  bool frameRequested_ = false;
  MemoTable memos_;
  std::unordered_map<std::uint32_t, Handler> memoHandlers_;
  std::uint32_t nextMemoHandler_ = kMemoHandlerBase;
};

}  // namespace lumenfall::ui
