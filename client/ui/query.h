// Finding nodes in a view tree the way a player (or a screen reader) meets them: by role, accessible
// name and text. Native tests use these to read views and fire their handlers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/ui/node.h"

namespace lumenfall::ui {

// The ARIA role: the explicit role attribute, else the implicit role of the tag ("button", "link",
// "heading", "textbox", "checkbox", "radio", "list", "listitem", "navigation", "main", "complementary",
// "region" for a labelled section, "form", "alert"/"status" only when explicit, "" for none).
std::string roleOf(const Node& node);
// aria-label when present, else the text content (for buttons, links, headings and the like).
std::string accessibleName(const Node& node);
// All text below the node, concatenated.
std::string textContent(const Node& node);

std::vector<const Node*> findAll(const Node& root, const std::function<bool(const Node&)>& match);
std::vector<const Node*> findAllByRole(const Node& root, std::string_view role);
// The one node with this role and accessible name; nullptr when there is none or more than one.
const Node* findByRole(const Node& root, std::string_view role, std::string_view name);
// Nodes whose own text children hold exactly this text.
std::vector<const Node*> findAllByText(const Node& root, std::string_view text);
bool containsText(const Node& root, std::string_view fragment);

// Fire a node's handler as the browser would. Returns false when the node has no such handler.
bool fire(const Node& node, const Event& event);
bool click(const Node& node);
bool input(const Node& node, std::string value);
bool submit(const Node& node);
bool isDisabled(const Node& node);

}  // namespace lumenfall::ui
