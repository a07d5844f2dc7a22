/*
 * Builds the node trees for card images, from a small thumbnail up to a modal preview. The
 * thumbnail and the frame each choose between an image and a drawn placeholder; the panel adds a
 * label and card text to the frame, and the preview puts the thumbnail in a button and the panel
 * in a dialog. Nothing is remembered here: the functions read CardArtState and report events
 * through CardArtActions, whose owner updates the state for the next render.
 */
#include "client/app/decks/card_art_view.h"

#include "client/cards/card_text.h"

namespace lumenfall::app {

using namespace ui;

namespace {

// An image outline: a frame, a sun and a hill, drawn in the text colour.
Node imageOutlineIcon(int size) {
  // One number serves as width and height. The shapes are laid out on a 24 by 24 grid that the
  // viewBox scales, so sizes 16 and 32 share the same coordinates.
  const std::string pixels = std::to_string(size);
  return el("svg",
            {attr("viewBox", "0 0 24 24"), attr("width", pixels), attr("height", pixels), attr("aria-hidden", "true"),
             attr("focusable", "false"), cls("card-art-icon")},
            {el("rect", {attr("x", "3"), attr("y", "4"), attr("width", "18"), attr("height", "16"), attr("rx", "2"),
                         attr("fill", "none"), attr("stroke", "currentColor"), attr("stroke-width", "1.5")}),
             el("circle", {attr("cx", "9"), attr("cy", "9.5"), attr("r", "1.8"), attr("fill", "none"),
                           attr("stroke", "currentColor"), attr("stroke-width", "1.5")}),
             el("path", {attr("d", "M4 18l5-5 3 3 4-4 4 4"), attr("fill", "none"), attr("stroke", "currentColor"),
                         attr("stroke-width", "1.5"), attr("stroke-linejoin", "round")})});
}

Prop onImageError(const std::string& address, const CardArtActions& actions) {
  // The handler runs after the render that made it, so it holds its own copies of the address and
  // the callback. Once the owner records the address, state.failed() is true for it and the next
  // render draws the placeholder.
  return on("error", [address, failed = actions.imageFailed](const Event&) {
    if (failed) failed(address);
  });
}

}  // namespace

Node cardImagePlaceholder(int iconSize) {
  // The wrapper carries the image role and the label, which is why the icon inside is hidden from
  // assistive technology. Size 16, used by thumbnails, gets the small style; size 32, used by the
  // frame, does not.
  return el("div",
            {cls(iconSize <= 16 ? "card-art-placeholder small" : "card-art-placeholder"), role("img"),
             ariaLabel(std::string(kNoCardImage))},
            {imageOutlineIcon(iconSize)});
}

Node cardThumbnail(const std::optional<std::string>& address, ThumbnailStyle style, const CardArtState& state,
                   const CardArtActions& actions) {
  const std::string className = style == ThumbnailStyle::Group ? "card-thumbnail" : "card-thumbnail preview";
  // failed() is false for a missing address, so absence needs its own test; it also makes the
  // dereferences below valid.
  if (!address || state.failed(address)) {
    return el("span", {cls(className)}, {cardImagePlaceholder(16)});
  }
  // Keying by address gives a new address a new element instead of reusing one that shows another
  // picture. The alt text is empty because the thumbnail is decoration: in cardArtPreview() the
  // button around it carries the name. Lazy loading spares long lists the images that are far out
  // of view.
  return el("span", {cls(className)},
            {el("img", {key(*address), attr("src", *address), attr("alt", ""), attr("loading", "lazy"),
                        attr("decoding", "async"), onImageError(*address, actions)})});
}

Node cardArtFrame(const std::optional<std::string>& address, std::string_view title, std::string_view printingLabel,
                  const CardArtState& state, const CardArtActions& actions) {
  if (!address || state.failed(address)) {
    return el("div", {cls("card-art-frame")}, {cardImagePlaceholder(32)});
  }
  // Unlike the thumbnail, this image carries meaning and is wanted at once, so it loads eagerly
  // and has alt text: title "Ember" with label "A-1" reads "Ember A-1".
  return el("div", {cls("card-art-frame")},
            {el("img", {key(*address), attr("src", *address),
                        attr("alt", std::string(title) + " " + std::string(printingLabel)), attr("loading", "eager"),
                        attr("decoding", "async"), onImageError(*address, actions)})});
}

Node cardArtPanel(const std::optional<std::string>& address, std::string_view title, std::string_view printingLabel,
                  const cards::CatalogCard* card, const CardArtState& state, const CardArtActions& actions) {
  std::vector<Node> children{cardArtFrame(address, title, printingLabel, state, actions),
                             el("p", {cls("card-art-label")}, {text(std::string(printingLabel))})};
  // The card may be null; the panel then shows just the frame and the label.
  if (card) children.push_back(cards::cardText(*card));
  return el("div", {cls("card-art-panel")}, std::move(children));
}

Node cardArtPreview(const std::string& key, const std::optional<std::string>& address, std::string_view title,
                    std::string_view printingLabel, const cards::CatalogCard& card, const CardArtState& state,
                    const CardArtActions& actions) {
  // The state holds a single open key, so opening one preview closes another. With no key set the
  // comparison is false.
  const bool open = state.openPreview == key;
  const std::string name = "预览 " + std::string(title) + " " + std::string(printingLabel);
  // While the dialog is open its close button asks for the focus; after closing, this button does
  // if its key is the remembered one. The click handler copies the key and the callback, because
  // the caller's references may be gone by the time of the click.
  std::vector<Node> children{el("button",
                                {attr("type", "button"), cls("card-art-preview-button"), ariaLabel(name),
                                 attr("aria-haspopup", "dialog"), attr("aria-expanded", open ? "true" : "false"),
                                 when(!open && state.focusedPreview == key, attr("data-autofocus", "")),
                                 onClick([key, openPreview = actions.openPreview](const Event&) { openPreview(key); })},
                                {cardThumbnail(address, ThumbnailStyle::Preview, state, actions)})};
  if (open) {
    // The dialog takes its accessible name from the heading through this id, and the key keeps the
    // id distinct between previews.
    const std::string headingId = "card-preview-title-" + key;
    // One copy of the callback serves the three ways to close: the backdrop, Escape and the close
    // button.
    const auto close = actions.closePreview;
    // The backdrop is a sibling behind the dialog, so only a press that starts on the backdrop itself
    // reaches its handler; a drag out of the dialog never does.
    children.push_back(
        el("div", {cls("card-preview-backdrop"), on("pointerdown", [close](const Event&) { close(); })}));
    children.push_back(
        el("div",
           {cls("card-preview-dialog"), role("dialog"), attr("aria-modal", "true"), attr("aria-labelledby", headingId),
            onKeyDown(
                [close](const Event& event) {
                  if (event.key == "Escape") close();
                },
                {"Tab"})},
           {el("header", {cls("card-preview-header")},
               {el("h2", {id(headingId)}, {text(std::string(title))}),
                el("button",
                   {attr("type", "button"), ariaLabel("关闭预览"), attr("data-autofocus", ""),
                    onClick([close](const Event&) { close(); })},
                   {text("×")})}),
            cardArtPanel(address, title, printingLabel, &card, state, actions)}));
  }
  return el("span", {cls("card-art-preview")}, std::move(children));
}

}  // namespace lumenfall::app
