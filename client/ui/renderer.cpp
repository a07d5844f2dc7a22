/*
 * Turns view trees into JSON for the browser and routes the events that come back to their
 * handlers. A call to invalidate requests a frame; frame then runs the view, serialises its tree,
 * sweeps out handlers no longer shown and sends the patch. Handlers of plain nodes last for one
 * frame in handlers_, while those in memoised subtrees stay in memoHandlers_ for as long as memos_
 * keeps their entry. The handler id tells dispatch which of the two tables to search.
 */
#include "client/ui/renderer.h"

#include <nlohmann/json.hpp>

#include "client/core/json_string.h"
#include "client/ui/memo.h"

namespace lumenfall::ui {
namespace {

using core::appendJsonString;

// Writes trees in the compact form. Handlers outside memoised subtrees are numbered per frame; those
// inside one get ids of their own that stay valid for as long as the browser shows the subtree.
struct Serialiser {
  std::string& out;
  std::vector<Handler>& frameHandlers;
  // Memo state of the renderer; all null when a tree is serialised on its own.
  Renderer::MemoTable* previous = nullptr;
  Renderer::MemoTable* next = nullptr;
  std::unordered_map<std::uint32_t, Handler>* memoHandlers = nullptr;
  std::uint32_t* nextMemoHandler = nullptr;
  Renderer::MemoEntry* current = nullptr;  // the memoised subtree being written

  // Outside a memoised subtree the id is the handler's index, so the first one is 0. Inside, it
  // comes from a running counter and is noted in the current entry, which lets frame erase it
  // later. That counter has to stay at or above kMemoHandlerBase, because dispatch separates the
  // two kinds there.
  std::string handlerId(const Handler& handler) {
    if (!current) {
      frameHandlers.push_back(handler);
      return std::to_string(frameHandlers.size() - 1);
    }
    const std::uint32_t id = (*nextMemoHandler)++;
    (*memoHandlers)[id] = handler;
    current->handlerIds.push_back(id);
    return std::to_string(id);
  }

  // A subtree the browser keeps: it stays remembered, with the subtrees remembered inside it.
  void carry(const std::string& key) {
    // Extracting moves the entry out of the old table, so frame does not treat its handlers as
    // gone. An unknown or already carried key gives an empty handle and ends the walk.
    auto entry = previous->extract(key);
    if (entry.empty()) return;
    // Copied before the insert, which empties the handle and makes mapped() unusable.
    const std::vector<std::string> nested = entry.mapped().nested;
    next->insert(std::move(entry));
    for (const std::string& inner : nested) carry(inner);
  }

  // Writes a reused subtree as [0,key], a freshly built memoised one as [1,key,element] and the
  // rest as a plain element. Without a next table the first two forms are not used.
  void node(const Node& node) {
    if (next && node.memoReused) {
      carry(node.memoKey);
      // The enclosing entry must list this key: if the outer subtree is reused next frame, its
      // inside is not visited and carry reaches the inner entry only through this list.
      if (current) current->nested.push_back(node.memoKey);
      out += "[0,";
      appendJsonString(out, node.memoKey);
      out.push_back(']');
      return;
    }
    if (next && !node.memoKey.empty()) {
      Renderer::MemoEntry entry;
      entry.inputs = node.memoInputs;
      Renderer::MemoEntry* outer = current;
      // Handlers met from here on belong to the innermost subtree. The outer entry is restored
      // before this local one is moved into the table, so current is not left pointing at it.
      current = &entry;
      out += "[1,";
      appendJsonString(out, node.memoKey);
      out.push_back(',');
      element(node);
      out.push_back(']');
      current = outer;
      if (current) current->nested.push_back(node.memoKey);
      (*next)[node.memoKey] = std::move(entry);
      return;
    }
    element(node);
  }

  // Text becomes a bare string, an element
  // [tag,key,{attributes},{properties},{listeners},[children]]. A button with class "x", a first
  // click handler and the text "Go" gives ["button",null,{"class":"x"},{},{"click":0},["Go"]].
  void element(const Node& node) {
    if (node.isText()) {
      appendJsonString(out, node.text);
      return;
    }
    out.push_back('[');
    appendJsonString(out, node.tag);
    out.push_back(',');
    if (node.key.empty()) {
      out += "null";
    } else {
      appendJsonString(out, node.key);
    }
    out += ",{";
    for (std::size_t i = 0; i < node.attrs.size(); ++i) {
      if (i) out.push_back(',');
      appendJsonString(out, node.attrs[i].first);
      out.push_back(':');
      appendJsonString(out, node.attrs[i].second);
    }
    out += "},{";
    bool firstProp = true;
    if (node.value) {
      out += "\"value\":";
      appendJsonString(out, *node.value);
      firstProp = false;
    }
    if (node.checked) {
      if (!firstProp) out.push_back(',');
      out += *node.checked ? "\"checked\":true" : "\"checked\":false";
    }
    out += "},{";
    for (std::size_t i = 0; i < node.listeners.size(); ++i) {
      const Listener& listener = node.listeners[i];
      if (i) out.push_back(',');
      appendJsonString(out, listener.event);
      out.push_back(':');
      const std::string id = handlerId(listener.handler);
      if (listener.preventDefault) {
        out += "[" + id + ",true]";
      } else if (!listener.preventKeys.empty()) {
        out += "[" + id + ",[";
        for (std::size_t k = 0; k < listener.preventKeys.size(); ++k) {
          if (k) out.push_back(',');
          appendJsonString(out, listener.preventKeys[k]);
        }
        out += "]]";
      } else {
        out += id;
      }
    }
    out += "},[";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i) out.push_back(',');
      // Goes through node, not element, so that a memoised child gets its own form.
      this->node(node.children[i]);
    }
    out += "]]";
  }
};

}  // namespace

std::string serialiseTree(const Node& root, std::uint32_t generation, std::vector<Handler>& handlers) {
  handlers.clear();
  std::string out = "{\"generation\":" + std::to_string(generation) + ",\"tree\":";
  // The memo pointers keep their null defaults, so handlers inside memoised nodes are numbered
  // along with the others.
  Serialiser{out, handlers}.node(root);
  out.push_back('}');
  return out;
}

// Malformed JSON or a non-object gives a default Event; a field that is absent or of the wrong
// type reads as empty, false or 0 instead of throwing.
Event parseEvent(std::string_view json) {
  Event event;
  const auto record = nlohmann::json::parse(json, nullptr, false);
  if (!record.is_object()) return event;
  auto text = [&record](const char* name) {
    const auto found = record.find(name);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string{};
  };
  auto boolean = [&record](const char* name) {
    const auto found = record.find(name);
    return found != record.end() && found->is_boolean() && found->get<bool>();
  };
  auto number = [&record](const char* name) {
    const auto found = record.find(name);
    return found != record.end() && found->is_number() ? found->get<double>() : 0.0;
  };
  event.type = text("type");
  event.value = text("value");
  event.checked = boolean("checked");
  event.key = text("key");
  event.shiftKey = boolean("shiftKey");
  event.ctrlKey = boolean("ctrlKey");
  event.altKey = boolean("altKey");
  event.metaKey = boolean("metaKey");
  event.isComposing = boolean("isComposing");
  event.clientX = number("clientX");
  event.clientY = number("clientY");
  event.pointerId = number("pointerId");
  event.button = static_cast<int>(number("button"));
  event.detail = static_cast<int>(number("detail"));
  event.rectLeft = number("rectLeft");
  event.rectTop = number("rectTop");
  event.rectWidth = number("rectWidth");
  event.rectHeight = number("rectHeight");
  event.viewportWidth = number("viewportWidth");
  event.viewportHeight = number("viewportHeight");
  event.measuredHeight = number("measuredHeight");
  event.dropKind = text("dropKind");
  event.dropId = text("dropId");
  return event;
}

Renderer::Renderer(RenderSurface& surface, std::function<Node()> view) : surface_(surface), view_(std::move(view)) {}

// Calls made before the frame runs collapse into one request: three state changes in a row cost
// one render.
void Renderer::invalidate() {
  if (frameRequested_) return;
  frameRequested_ = true;
  surface_.requestFrame();
}

void Renderer::frame() {
  // Cleared before the view runs, so an invalidate during this frame requests another one.
  frameRequested_ = false;
  ++generation_;
  std::unordered_map<std::string, std::uint64_t> shown;
  for (const auto& [key, entry] : memos_) shown.emplace(key, entry.inputs);
  detail::MemoFrame memoFrame{&shown, {}};
  detail::activeMemoFrame() = &memoFrame;
  Node tree;
  try {
    tree = view_();
  } catch (...) {
    // memoFrame lives on this stack frame, so the global pointer must be reset on a throw as well,
    // or a later memo call would follow a dangling pointer.
    detail::activeMemoFrame() = nullptr;
    throw;
  }
  detail::activeMemoFrame() = nullptr;

  MemoTable next;
  handlers_.clear();
  std::string out = "{\"generation\":" + std::to_string(generation_) + ",\"tree\":";
  Serialiser{out, handlers_, &memos_, &next, &memoHandlers_, &nextMemoHandler_}.node(tree);
  out.push_back('}');
  // What is left of the last frame's subtrees is no longer shown: their handlers go with them.
  for (const auto& [key, entry] : memos_) {
    // A rebuilt subtree is swept too: only carry removes entries from memos_, so its former ids go
    // while the new ones, recorded in next, remain.
    for (const std::uint32_t id : entry.handlerIds) memoHandlers_.erase(id);
  }
  memos_ = std::move(next);
  surface_.patch(out);
}

void Renderer::dispatch(std::uint32_t generation, std::uint32_t handlerId, const Event& event) {
  // A handler of a memoised subtree answers whatever render the page saw it in.
  if (handlerId >= kMemoHandlerBase) {
    const auto found = memoHandlers_.find(handlerId);
    if (found == memoHandlers_.end()) return;
    // Copied because the handler may cause a render that erases this entry while it is still
    // running.
    const Handler handler = found->second;
    if (handler) handler(event);
    return;
  }
  // Plain ids are indexes reused by each frame, so id 2 may name another handler after a render;
  // an event from an older generation is dropped.
  if (generation != generation_ || handlerId >= handlers_.size()) return;
  // Copy: the handler may change state that leads to a render replacing the table.
  const Handler handler = handlers_[handlerId];
  if (handler) handler(event);
}

}  // namespace lumenfall::ui
