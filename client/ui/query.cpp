/*
 * Reads a view tree by role, name and text, and calls the handlers found in it. The searches share
 * one depth-first walk and differ only in the predicate they pass, with roleOf, accessibleName and
 * textContent supplying what is compared. The results point into the tree, so the root must
 * outlive them and stay unmodified. The event helpers build a small Event and hand it to fire.
 */
#include "client/ui/query.h"

namespace lumenfall::ui {

std::string roleOf(const Node& node) {
  if (node.isText()) return {};
  // An explicit role wins even when it is empty, so the tag is then not consulted.
  if (const auto* explicitRole = node.attr("role")) return *explicitRole;
  const std::string& tag = node.tag;
  if (tag == "button") return "button";
  if (tag == "a" && node.attr("href")) return "link";
  // The size test makes tag[1] valid and the digit range keeps other tags out: "h2" passes, "hr"
  // fails because 'r' lies above '6'.
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return "heading";
  if (tag == "textarea") return "textbox";
  if (tag == "input") {
    const auto* type = node.attr("type");
    // An input without a type counts as a text field, as in HTML. Types not listed here get no
    // role.
    if (!type || *type == "text" || *type == "search" || *type == "url") return "textbox";
    if (*type == "checkbox") return "checkbox";
    if (*type == "radio") return "radio";
    if (*type == "range") return "slider";
    return {};
  }
  if (tag == "select") return "combobox";
  if (tag == "ul" || tag == "ol") return "list";
  if (tag == "li") return "listitem";
  if (tag == "nav") return "navigation";
  if (tag == "main") return "main";
  if (tag == "aside") return "complementary";
  if (tag == "form") return "form";
  if (tag == "progress") return "progressbar";
  if (tag == "section" && (node.attr("aria-label") || node.attr("aria-labelledby"))) return "region";
  if (tag == "dialog") return "dialog";
  if (tag == "dl") return "list";
  return {};
}

std::string textContent(const Node& node) {
  if (node.isText()) return node.text;
  std::string out;
  for (const auto& child : node.children) out += textContent(child);
  return out;
}

std::string accessibleName(const Node& node) {
  if (const auto* label = node.attr("aria-label")) return *label;
  return textContent(node);
}

namespace {
// A node is added before its children, so results come in document order.
void collect(const Node& node, const std::function<bool(const Node&)>& match, std::vector<const Node*>& out) {
  if (match(node)) out.push_back(&node);
  for (const auto& child : node.children) collect(child, match, out);
}
}  // namespace

std::vector<const Node*> findAll(const Node& root, const std::function<bool(const Node&)>& match) {
  std::vector<const Node*> out;
  collect(root, match, out);
  return out;
}

std::vector<const Node*> findAllByRole(const Node& root, std::string_view role) {
  return findAll(root, [role](const Node& node) { return roleOf(node) == role; });
}

const Node* findByRole(const Node& root, std::string_view role, std::string_view name) {
  const auto found =
      findAll(root, [&](const Node& node) { return roleOf(node) == role && accessibleName(node) == name; });
  return found.size() == 1 ? found.front() : nullptr;
}

// Only direct text children count, joined without separators: a paragraph holding "a", a bold "x"
// and "c" has the own text "ac", so searching for "axc" misses it. Text nodes themselves are
// skipped, so a match is an element.
std::vector<const Node*> findAllByText(const Node& root, std::string_view text) {
  return findAll(root, [text](const Node& node) {
    if (node.isText()) return false;
    std::string own;
    for (const auto& child : node.children) {
      if (child.isText()) own += child.text;
    }
    return own == text;
  });
}

// The fragment may span elements, since texts are joined without a gap: "ab" followed by "cd"
// contains "bc".
bool containsText(const Node& root, std::string_view fragment) {
  return textContent(root).find(fragment) != std::string::npos;
}

// Looks only at this node, so an event does not bubble to a parent's listener. The handler is
// tested because calling an empty std::function throws.
bool fire(const Node& node, const Event& event) {
  const Listener* listener = node.listener(event.type);
  if (!listener || !listener->handler) return false;
  listener->handler(event);
  return true;
}

bool isDisabled(const Node& node) {
  return node.attr("disabled") != nullptr;
}

bool click(const Node& node) {
  // A disabled control never receives clicks in the browser.
  if (isDisabled(node)) return false;
  return fire(node, Event{.type = "click"});
}

bool input(const Node& node, std::string value) {
  return fire(node, Event{.type = "input", .value = std::move(value)});
}

bool submit(const Node& node) {
  return fire(node, Event{.type = "submit"});
}

}  // namespace lumenfall::ui
