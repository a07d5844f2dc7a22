/*
 * Builds the view tree from the calls a view makes. Each property helper returns a Prop holding
 * one variant alternative, and el moves those alternatives into the matching fields of a new Node.
 * The literal overloads end in the same Attr, Key or string forms, so both spellings give equal
 * nodes. Lookups by name then serve code that reads a finished tree.
 */
#include "client/ui/node.h"

namespace lumenfall::ui {

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

// Scans in insertion order and returns the first match. Since el appends attributes without
// merging them, a node built with cls("a") and cls("b") holds two class pairs and this returns
// "a". The pointer refers into attrs, so it dies with the node or when attrs changes.
const std::string* Node::attr(std::string_view name) const {
  for (const auto& [attrName, attrValue] : attrs) {
    if (attrName == name) return &attrValue;
  }
  return nullptr;
}

// The first listener for the event wins, and the pointer is valid only while the listeners vector
// is left unchanged.
const Listener* Node::listener(std::string_view event) const {
  for (const auto& candidate : listeners) {
    if (candidate.event == event) return &candidate;
  }
  return nullptr;
}

Prop::Prop(Attr item) : item(std::move(item)) {}
Prop::Prop(Key item) : item(std::move(item)) {}
Prop::Prop(Value item) : item(std::move(item)) {}
Prop::Prop(Checked item) : item(item) {}
Prop::Prop(On item) : item(std::move(item)) {}
Prop::Prop(Nothing item) : item(item) {}
Prop::Prop(const Prop&) = default;
Prop::Prop(Prop&&) noexcept = default;
Prop& Prop::operator=(const Prop&) = default;
Prop& Prop::operator=(Prop&&) noexcept = default;
Prop::~Prop() = default;

// Properties apply in list order: Attr and On append, while Key, Value and Checked overwrite, so
// the last of those wins. Nothing matches no branch and leaves the node as it was, which is how
// conditional properties vanish.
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
        prop.item);
  }
  return node;
}

Node el(const char* tag, std::vector<Prop> props, std::vector<Node> children) {
  return el(std::string(tag), std::move(props), std::move(children));
}

// The tag stays empty, and that alone makes isText true, even when the content is empty.
Node text(std::string content) {
  Node node;
  node.text = std::move(content);
  return node;
}

Node text(const char* content) {
  return text(std::string(content));
}

Prop attr(std::string name, std::string value) {
  return Attr{std::move(name), std::move(value)};
}

Prop attr(const char* name, std::string value) {
  return Attr{name, std::move(value)};
}

Prop attr(const char* name, const char* value) {
  return Attr{name, value};
}

Prop cls(std::string names) {
  return Attr{"class", std::move(names)};
}

Prop cls(const char* names) {
  return Attr{"class", names};
}

Prop id(std::string value) {
  return Attr{"id", std::move(value)};
}

Prop id(const char* value) {
  return Attr{"id", value};
}

Prop role(std::string value) {
  return Attr{"role", std::move(value)};
}

Prop role(const char* value) {
  return Attr{"role", value};
}

Prop title(std::string value) {
  return Attr{"title", std::move(value)};
}

Prop title(const char* value) {
  return Attr{"title", value};
}

Prop ariaLabel(std::string value) {
  return Attr{"aria-label", std::move(value)};
}

Prop ariaLabel(const char* value) {
  return Attr{"aria-label", value};
}

Prop key(std::string value) {
  return Key{std::move(value)};
}

Prop key(const char* value) {
  return Key{value};
}

Prop value(std::string current) {
  return Value{std::move(current)};
}

Prop checked(bool on) {
  return Checked{on};
}

// Presence is what counts, so the value can be empty: disabled(true) adds disabled="", while
// disabled(false) gives Nothing, which el drops.
Prop flag(std::string name, bool on) {
  return on ? Prop{Attr{std::move(name), ""}} : Prop{Nothing{}};
}

Prop disabled(bool on) {
  return flag("disabled", on);
}

// The property is already built when this is called, so a false condition discards it but does not
// skip evaluating its arguments.
Prop when(bool condition, Prop prop) {
  return condition ? std::move(prop) : Prop{Nothing{}};
}

Prop on(std::string event, Handler handler) {
  return On{{std::move(event), std::move(handler)}};
}

Prop onClick(Handler handler) {
  return on("click", std::move(handler));
}

Prop onInput(Handler handler) {
  return on("input", std::move(handler));
}

Prop onChange(Handler handler) {
  return on("change", std::move(handler));
}

// The true is preventDefault, which the serialiser passes on as [id,true].
Prop onSubmit(Handler handler) {
  return On{{"submit", std::move(handler), true, {}}};
}

// preventDefault stays false because the serialiser tests it first and would then omit the keys.
// With "Enter" and handler id 3 it writes [3,["Enter"]]; with no keys it writes a bare 3.
Prop onKeyDown(Handler handler, std::vector<std::string> preventKeys) {
  return On{{"keydown", std::move(handler), false, std::move(preventKeys)}};
}

void appendIf(std::vector<Node>& children, std::optional<Node> child) {
  if (child) children.push_back(std::move(*child));
}

}  // namespace lumenfall::ui
