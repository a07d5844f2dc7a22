// The virtual DOM of the client's views.
//
// Views are pure functions from state to a tree of Nodes. The renderer serialises the tree once per
// frame for the browser, where the glue patches the real DOM; events come back by handler id. Native
// tests read the same trees (roles, accessible names, texts) and fire their handlers directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lumenfall::ui {

// What the browser tells about an event, as much as the views need.
struct Event {
  std::string type;
  std::string value;  // the target's value (inputs, text areas, selects)
  bool checked = false;
  std::string key;  // keyboard events
  bool shiftKey = false;
  bool ctrlKey = false;
  bool altKey = false;
  bool metaKey = false;
  bool isComposing = false;  // an input method is composing; the value is not final yet
  double clientX = 0;
  double clientY = 0;
  // Pointer events.
  double pointerId = 0;
  int button = 0;
  // Clicks: how many presses made it; 0 for a click the keyboard produced.
  int detail = 0;
  // The bounding rectangle of the element the listener sits on (or the one a measurement names), and
  // the window's inner size, in CSS pixels.
  double rectLeft = 0;
  double rectTop = 0;
  double rectWidth = 0;
  double rectHeight = 0;
  double viewportWidth = 0;
  double viewportHeight = 0;
  // A measured element's own height (0 when unknown).
  double measuredHeight = 0;
  // The drop target under the pointer (elements marked data-drop-kind / data-drop-id).
  std::string dropKind;
  std::string dropId;
};

using Handler = std::function<void(const Event&)>;

struct Listener {
  std::string event;
  Handler handler;
  bool preventDefault = false;           // always prevent the browser's default action
  std::vector<std::string> preventKeys;  // keydown: prevent the default only for these keys
};

struct Node {
  std::string tag;   // empty for a text node
  std::string text;  // text nodes only
  std::string key;   // keeps an element's identity (and focus) across renders in a list
  std::vector<std::pair<std::string, std::string>> attrs;
  std::optional<std::string> value;  // the live `value` property of form fields
  std::optional<bool> checked;       // the live `checked` property
  std::vector<Listener> listeners;
  std::vector<Node> children;
  // Set by `memo` (client/ui/memo.h): the memoised subtree's key and inputs, and whether this node only
  // stands for the subtree the browser already shows (it has nothing else then).
  std::string memoKey;
  std::uint64_t memoInputs = 0;
  bool memoReused = false;

  Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();

  bool isText() const { return tag.empty(); }
  const std::string* attr(std::string_view name) const;
  const Listener* listener(std::string_view event) const;
};

// Building blocks for views: el("button", {attr("title", why), disabled(!ok), onClick(...)}, {text("准备开局")}).
struct Attr {
  std::string name;
  std::string value;
};
struct Key {
  std::string value;
};
struct Value {
  std::string value;
};
struct Checked {
  bool value;
};
struct On {
  Listener listener;
};
struct Nothing {};
// One property of an element. Like Node's, its copies, moves and destruction are defined once in
// node.cpp instead of being expanded at every view call site.
struct Prop {
  Prop(Attr item);
  Prop(Key item);
  Prop(Value item);
  Prop(Checked item);
  Prop(On item);
  Prop(Nothing item);
  Prop(const Prop&);
  Prop(Prop&&) noexcept;
  Prop& operator=(const Prop&);
  Prop& operator=(Prop&&) noexcept;
  ~Prop();

  std::variant<Attr, Key, Value, Checked, On, Nothing> item;
};

// Everything below is defined out of line, with overloads for string literals: views call these
// thousands of times, and each call site then only passes a pointer instead of building, moving and
// destroying strings and variants in place (the web build's views were twice the size of this way).
Node el(std::string tag, std::vector<Prop> props = {}, std::vector<Node> children = {});
Node el(const char* tag, std::vector<Prop> props = {}, std::vector<Node> children = {});
Node text(std::string content);
Node text(const char* content);

Prop attr(std::string name, std::string value);
Prop attr(const char* name, std::string value);
Prop attr(const char* name, const char* value);
Prop cls(std::string names);
Prop cls(const char* names);
Prop id(std::string value);
Prop id(const char* value);
Prop role(std::string value);
Prop role(const char* value);
Prop title(std::string value);
Prop title(const char* value);
Prop ariaLabel(std::string value);
Prop ariaLabel(const char* value);
Prop key(std::string value);
Prop key(const char* value);
Prop value(std::string current);
Prop checked(bool on);
// Boolean attributes are present or absent, never "false".
Prop flag(std::string name, bool on);
Prop disabled(bool on);
Prop when(bool condition, Prop prop);

Prop on(std::string event, Handler handler);
Prop onClick(Handler handler);
Prop onInput(Handler handler);
Prop onChange(Handler handler);
// Forms never navigate: the submit is always handled in the client.
Prop onSubmit(Handler handler);
Prop onKeyDown(Handler handler, std::vector<std::string> preventKeys = {});

// Appends children only when present, for optional parts of a view.
void appendIf(std::vector<Node>& children, std::optional<Node> child);

}  // namespace lumenfall::ui
