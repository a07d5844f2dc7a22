#include "client/ui/renderer.h"

#include <nlohmann/json.hpp>

#include "client/core/json_string.h"

namespace lumenfall::ui {
namespace {

using core::appendJsonString;

void appendNode(std::string& out, const Node& node, std::vector<Handler>& handlers) {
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
    const auto id = std::to_string(handlers.size());
    handlers.push_back(listener.handler);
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
    appendNode(out, node.children[i], handlers);
  }
  out += "]]";
}

}  // namespace

std::string serialiseTree(const Node& root, std::uint32_t generation, std::vector<Handler>& handlers) {
  handlers.clear();
  std::string out = "{\"generation\":" + std::to_string(generation) + ",\"tree\":";
  appendNode(out, root, handlers);
  out.push_back('}');
  return out;
}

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

void Renderer::invalidate() {
  if (frameRequested_) return;
  frameRequested_ = true;
  surface_.requestFrame();
}

void Renderer::frame() {
  frameRequested_ = false;
  ++generation_;
  const Node tree = view_();
  surface_.patch(serialiseTree(tree, generation_, handlers_));
}

void Renderer::dispatch(std::uint32_t generation, std::uint32_t handlerId, const Event& event) {
  if (generation != generation_ || handlerId >= handlers_.size()) return;
  // Copy: the handler may change state that leads to a render replacing the table.
  const Handler handler = handlers_[handlerId];
  if (handler) handler(event);
}

}  // namespace lumenfall::ui
