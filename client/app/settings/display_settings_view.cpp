/*
 * Builds the controls for the display settings twice over: as grouped field sets on the settings
 * page and in compact form in the menu beside a match. Both use the same radio and toggle
 * builders, told apart by an id prefix. A control's handler takes the current settings, alters one
 * field and passes the whole struct to `change`; nothing is kept here. The match controls also
 * carry the concede button, whose confirmation step is driven by the caller's confirmationOpen
 * flag. The attributes from displayStateProps hand the same settings to the styles.
 */
#include "client/app/settings/display_settings_view.h"

#include <vector>

namespace lumenfall::app {

using namespace ui;

namespace {

// The id is what a control's aria-describedby refers to, so both must be spelled from the same
// base.
Node hint(const std::string& idText, std::string_view content) {
  return el("p", {cls("hint"), id(idText)}, {text(std::string(content))});
}

// A labelled check box; the hint describes it to screen readers too.
Node toggle(const DisplaySettingsBinding& display, const std::string& idBase, std::string_view label,
            std::string_view hintText, bool on, std::function<DisplaySettings(DisplaySettings, bool)> apply) {
  // The ids grow from the base: "settings" becomes "settings-reduced-motion" for the input and
  // "settings-reduced-motion-hint" for its hint, while the match menu starts from "match" and so
  // never shares an id with the page.
  const std::string hintId = idBase + "-hint";
  return el("div", {cls("toggle")},
            {el("label", {},
                {el("input", {attr("type", "checkbox"), id(idBase), attr("aria-describedby", hintId), checked(on),
                              onChange([display, apply](const Event& event) {
                                // The copied binding still holds a reference to the settings, so
                                // the handler starts from their values at the time of the event,
                                // not from those at the time the node was built.
                                display.change(apply(display.settings, event.checked));
                              })}),
                 text(std::string(label))}),
             hint(hintId, hintText)});
}

// Radios with one name exclude each other, so the page and the match menu pass different group
// names.
Node scaleRadios(const DisplaySettingsBinding& display, const std::string& groupName, bool compact) {
  std::vector<Node> options;
  for (const auto& option : kCardScaleOptions) {
    options.push_back(
        el("label", {cls("radio-option")},
           {el("input", {attr("type", "radio"), attr("name", groupName), attr("value", std::string(option.name)),
                         checked(display.settings.cardScale == option.scale),
                         onChange([display, scale = option.scale](const Event&) {
                           // Copies the whole struct first, because `change` replaces all settings
                           // at once; the other three fields must go along unchanged.
                           DisplaySettings next = display.settings;
                           next.cardScale = scale;
                           display.change(next);
                         })}),
            text(std::string(option.label))}));
  }
  std::vector<Prop> props{role("radiogroup"), ariaLabel("卡牌尺寸"), cls(compact ? "radios compact" : "radios")};
  // The compact form has no hint paragraph, so it must not point at one. On the page
  // "settings-card-scale" gives "settings-card-scale-hint", the id that settingsPage uses for its
  // hint.
  if (!compact) props.push_back(attr("aria-describedby", groupName + "-hint"));
  return el("div", std::move(props), std::move(options));
}

// The lambda gets its own copy of the settings and returns it with one field set; toggle passes
// the result on to `change`.
Node motionToggle(const DisplaySettingsBinding& display, const std::string& idBase) {
  return toggle(display, idBase + "-reduced-motion", "减少动态效果", "关闭非必要的过渡与动画。",
                display.settings.reducedMotion, [](DisplaySettings s, bool on) {
                  s.reducedMotion = on;
                  return s;
                });
}

Node namesToggle(const DisplaySettingsBinding& display, const std::string& idBase) {
  return toggle(display, idBase + "-card-names", "显示卡牌名称", "在牌桌卡牌上叠加名称文字。",
                display.settings.showCardNames, [](DisplaySettings s, bool on) {
                  s.showCardNames = on;
                  return s;
                });
}

Node concedeToggle(const DisplaySettingsBinding& display, const std::string& idBase) {
  return toggle(display, idBase + "-confirm-concede", "认输需要二次确认", "提交认输前要求再次确认，避免误触。",
                display.settings.confirmConcede, [](DisplaySettings s, bool on) {
                  s.confirmConcede = on;
                  return s;
                });
}

Node group(std::string_view title, std::vector<Node> children) {
  std::vector<Node> all;
  all.push_back(el("legend", {}, {text(std::string(title))}));
  // The legend has to come first in the field set, so the children are moved in behind it.
  for (auto& child : children) all.push_back(std::move(child));
  return el("fieldset", {cls("settings-group")}, std::move(all));
}

Node button(std::string label, std::function<void()> action, bool enabled = true, std::string classes = "") {
  // The action is wrapped to drop the event, and it is called without a check, so callers must not
  // pass an empty function.
  std::vector<Prop> props{attr("type", "button"), disabled(!enabled),
                          onClick([action = std::move(action)](const Event&) { action(); })};
  if (!classes.empty()) props.push_back(cls(std::move(classes)));
  return el("button", std::move(props), {text(std::move(label))});
}

}  // namespace

Node settingsPage(const DisplaySettingsBinding& display, Node imagePanel) {
  std::vector<Node> children;
  children.push_back(el("h2", {id("display-settings-title")}, {text("显示设置")}));
  children.push_back(el("p", {cls("subtitle")}, {text("仅影响本机显示，不改变对局状态。")}));
  // A failed save leaves the controls at their old values, so this alert is what tells the player
  // why nothing changed.
  if (display.error) children.push_back(el("p", {role("alert")}, {text(*display.error)}));
  children.push_back(
      group("卡牌尺寸", {scaleRadios(display, "settings-card-scale", false),
                         hint("settings-card-scale-hint", "调整牌桌手牌、基地与战场上卡牌的显示宽度。")}));
  children.push_back(group("动画与文字", {motionToggle(display, "settings"), namesToggle(display, "settings")}));
  children.push_back(group("对局操作", {concedeToggle(display, "settings")}));
  children.push_back(std::move(imagePanel));
  return el("section", {cls("settings-page"), ariaLabel("显示设置")}, std::move(children));
}

// Conceding takes one or two steps. With confirmConcede off the button calls concede directly;
// with it on the button asks the caller to open the confirmation, and the next build with
// confirmationOpen set adds the confirm and cancel buttons.
Node matchControls(const MatchControlsBinding& controls) {
  const auto& display = controls.display;
  std::vector<Node> gear;
  gear.push_back(el("summary", {ariaLabel("显示与对局设置")},
                    {el("span", {attr("aria-hidden", "true")}, {text("⚙")}), text(" 显示与对局设置")}));
  gear.push_back(
      el("div", {cls("compact-settings")},
         {el("p", {cls("compact-label")}, {text("卡牌尺寸")}), scaleRadios(display, "match-card-scale", true),
          motionToggle(display, "match"), namesToggle(display, "match"), concedeToggle(display, "match")}));
  if (controls.openIssueReport) gear.push_back(button("问题上报", controls.openIssueReport));

  std::vector<Node> children;
  if (display.error) children.push_back(el("p", {role("alert")}, {text(*display.error)}));
  children.push_back(el("details", {cls("match-gear")}, std::move(gear)));
  children.push_back(button("返回首页", controls.home, true, "secondary"));
  children.push_back(button("返回房间", controls.room, true, "secondary"));
  if (controls.concede) {
    // Fixed when the node is built; a later change of permission needs a new build to reach the
    // button and its handler.
    const bool allowed = controls.concedeAllowed;
    children.push_back(button(
        "认输",
        [controls, allowed] {
          if (!allowed) return;
          // Read at the click through the settings reference, so a toggle changed just before
          // already counts.
          if (controls.display.settings.confirmConcede) {
            controls.setConfirmationOpen(true);
          } else {
            controls.concede();
          }
        },
        allowed, "danger"));
    if (controls.confirmationOpen) {
      children.push_back(el("div", {role("group"), ariaLabel("认输确认"), cls("concede-confirmation")},
                            {button(
                                 "确认认输",
                                 [controls] {
                                   // Closes the confirmation before conceding, so a redraw caused
                                   // by the concession no longer shows it.
                                   controls.setConfirmationOpen(false);
                                   controls.concede();
                                 },
                                 allowed, "danger"),
                             button("取消", [controls] { controls.setConfirmationOpen(false); })}));
    }
  }
  return el("section", {cls("match-controls"), ariaLabel("对局控制")}, std::move(children));
}

std::vector<Prop> displayStateProps(const DisplaySettings& settings) {
  // The booleans are written out as "true" or "false" instead of being left off, so a style can
  // match either state.
  return {attr("data-card-scale", std::string(cardScaleName(settings.cardScale))),
          attr("data-reduced-motion", settings.reducedMotion ? "true" : "false"),
          attr("data-show-card-names", settings.showCardNames ? "true" : "false")};
}

}  // namespace lumenfall::app
