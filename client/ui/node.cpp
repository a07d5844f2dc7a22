#include "client/ui/node.h"

namespace lumenfall::ui {

const std::string* Node::attr(std::string_view name) const {
  for (const auto& [attrName, attrValue] : attrs) {
    if (attrName == name) return &attrValue;
  }
  return nullptr;
}

const Listener* Node::listener(std::string_view event) const {
  for (const auto& candidate : listeners) {
    if (candidate.event == event) return &candidate;
  }
  return nullptr;
}

Node el(std::string tag, std::vector<Prop> props, std::vector<Node> children) {
  Node node;
  node.tag = std::move(tag);
  node.children = std::move(children);
  for (auto& prop : props) {
    std::visit(
        [&node](auto&& item) {
          using T = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<T, Attr>) {
            node.attrs.emplace_back(std::move(item.name), std::move(item.value));
          } else if constexpr (std::is_same_v<T, Key>) {
            node.key = std::move(item.value);
          } else if constexpr (std::is_same_v<T, Value>) {
            node.value = std::move(item.value);
          } else if constexpr (std::is_same_v<T, Checked>) {
            node.checked = item.value;
          } else if constexpr (std::is_same_v<T, On>) {
            node.listeners.push_back(std::move(item.listener));
          }
        },
        prop);
  }
  return node;
}

Node text(std::string content) {
  Node node;
  node.text = std::move(content);
  return node;
}

void appendIf(std::vector<Node>& children, std::optional<Node> child) {
  if (child) children.push_back(std::move(*child));
}

}  // namespace lumenfall::ui
