// Card faces, card backs and the card preview dialog.
#include "client/duel/table_parts.h"

namespace lumenfall::duel::table {

using namespace ui;

// Hidden from assistive technology, as it carries no text that could be read out.
Node cardBack() {
  return el("span", {cls("card-back"), attr("aria-hidden", "true")});
}

// Returns nothing for a card the viewer may not inspect, so callers must cope with a missing face.
// Otherwise the face is a button with one of two roles: a full card control when zone and actions
// are present, or a plain opener for the preview.
std::optional<Node> cardFace(const TableContext& context, const std::string& cardId, const FaceOptions& options) {
  if (!context.isInspectable(cardId)) return std::nullopt;
  const std::string cardTitle = context.title(cardId);
  // The image lookup is itself optional, and calling an empty std::function would throw, so it is
  // tested first. No lookup and no image for this card both lead to the empty placeholder.
  const std::optional<std::string> image = context.in.cards.image ? context.in.cards.image(cardId) : std::nullopt;
  Node picture = image ? el("img", {key(*image), attr("src", *image), attr("alt", ""), attr("draggable", "false"),
                                    attr("loading", "lazy"), attr("decoding", "async")})
                       : el("span", {cls("card-face-empty")});
  const std::string shape = options.shape == FaceShape::Landscape ? "card-face landscape" : "card-face";
  // The zone is checked first, so a face drawn without one stays inspect-only, and the
  // dereferences of the zone below are sound.
  const bool actionable = options.zone && context.actionable(options.uid);
  std::vector<Prop> props{attr("type", "button"), cls(shape),
                          ui::title(options.tooltip.empty() ? cardTitle : options.tooltip), attr("draggable", "false")};
  if (actionable) {
    props.push_back(ariaLabel(options.label.empty() ? "操作卡牌：" + cardTitle : options.label));
    props.push_back(attr("data-uid", options.uid));
    props.push_back(attr("data-capture-pointer", ""));
    // A gold card passes no card id, so its popover opens under the general resource title instead
    // of the card's own.
    for (Prop& prop :
         cardControlProps(context, options.uid, *options.zone == CardZone::Gold ? std::nullopt : std::optional(cardId),
                          *options.zone)) {
      props.push_back(std::move(prop));
    }
  } else {
    props.push_back(ariaLabel(options.label.empty() ? "查看大图：" + cardTitle : options.label));
    // Marks an inspect-only face so the card around it ignores presses that start here.
    props.push_back(attr("data-inspect-only", ""));
    // The id is copied into the handler because the parameter is only a reference that ends with
    // this call.
    props.push_back(onClick([&state = context.state, changed = context.changed, cardId](const Event&) {
      state.previewCardId = cardId;
      changed();
    }));
  }
  return el("button", std::move(props), {std::move(picture)});
}

// Inspectability is tested again on each render, so a dialog left open disappears as soon as its
// card may no longer be seen, even though the stored id remains.
std::optional<Node> previewDialog(const TableContext& context) {
  const auto& cardId = context.state.previewCardId;
  if (!cardId || !context.isInspectable(*cardId)) return std::nullopt;
  const std::string title = context.title(*cardId);
  const std::optional<std::string> image = context.in.cards.image ? context.in.cards.image(*cardId) : std::nullopt;
  // Shared by the backdrop, the Escape key and the close button; each holds its own copy, so all
  // three clear the same state and announce the change.
  auto close = [&state = context.state, changed = context.changed](const Event&) {
    state.previewCardId.reset();
    changed();
  };
  return el(
      "div", {cls("duel-preview-layer")},
      {el("div", {cls("card-preview-backdrop"), on("pointerdown", close)}),
       el("div",
          {cls("card-preview-dialog duel-preview"), role("dialog"), attr("aria-modal", "true"),
           ariaLabel("卡牌大图预览"),
           onKeyDown(
               [close](const Event& event) {
                 if (event.key == "Escape") close(event);
               },
               {"Escape"})},
          {el("header", {cls("card-preview-header")},
              {el("h2", {}, {text(title)}),
               el("button", {attr("type", "button"), ariaLabel("关闭大图"), attr("data-autofocus", ""), onClick(close)},
                  {text("关闭")})}),
           image ? el("img", {key(*image), cls("duel-preview-image"), attr("src", *image), attr("alt", title),
                              attr("draggable", "false")})
                 : el("p", {cls("hint")}, {text("该卡暂无本地图片")})})});
}

}  // namespace lumenfall::duel::table
