/*
 * Draws the profile form and the avatar pictograms that the home sidebar also uses. The values,
 * field errors and save status come from the controller's ProfileEditor on each render, and edits
 * and the submit go back through the controller, so the view holds no state of its own. The
 * character counts are worked out anew from the form text each time.
 */
#include <string>

#include "client/app/shell/views.h"
#include "client/core/player_name.h"
#include "client/core/value_checks.h"

namespace lumenfall::app {

using namespace ui;

namespace {

// The names follow kAvatars, but the sentence that uses them says "四个" in fixed text, so a new
// avatar needs that wording changed as well as a case in avatarPictogram.
std::string avatarLabels() {
  std::string joined;
  for (const auto& info : kAvatars) {
    if (!joined.empty()) joined += "、";
    joined += info.label;
  }
  return joined;
}

// Idle gives an empty string rather than no element: the status paragraph stays in the page, and a
// later result is a change of its text that a screen reader can announce.
std::string statusText(ProfileEditor::Status status) {
  switch (status) {
    case ProfileEditor::Status::Saved:
      return "已保存到本机。";
    case ProfileEditor::Status::Failed:
      return "保存失败：本机存储不可用，请检查浏览器存储权限后重试。";
    case ProfileEditor::Status::Idle:
      break;
  }
  return {};
}

// Without an error an empty text node takes the place, so the field's child list keeps the same
// length. With one, the id is derived from the field, as in "profile-name-error".
Node fieldError(const std::optional<std::string>& error, const std::string& fieldId) {
  if (!error) return text("");
  return el("p", {role("alert"), cls("field-error"), id(fieldId + "-error")}, {text(*error)});
}

}  // namespace

Node avatarPictogram(Avatar avatar) {
  // Simple geometric marks drawn in the page's own colours; no image files needed.
  std::string path;
  // Coordinates belong to the 24 by 24 viewBox below, so a mark must stay within 0 to 24 on both
  // axes. An avatar without a case leaves the path empty and draws nothing.
  switch (avatar) {
    case Avatar::Rune:
      path = "M12 2 L20 12 L12 22 L4 12 Z M12 6 L12 18 M8 10 L16 14";
      break;
    case Avatar::Blade:
      path = "M18 3 L21 3 L21 6 L10 17 L7 14 Z M5 16 L8 19 M4 20 L6 18";
      break;
    case Avatar::Star:
      path = "M12 2 L14.6 8.6 L21.5 9 L16.2 13.4 L17.9 20.2 L12 16.4 L6.1 20.2 L7.8 13.4 L2.5 9 L9.4 8.6 Z";
      break;
    case Avatar::Leaf:
      path = "M5 19 C5 9 11 4 20 4 C20 13 15 19 5 19 Z M5 19 L14 10";
      break;
  }
  return el(
      "svg",
      {cls("avatar-pictogram"), attr("viewBox", "0 0 24 24"), attr("aria-hidden", "true"), attr("focusable", "false")},
      {el("path", {attr("d", path)})});
}

Node profilePage(ApplicationController& controller) {
  const ProfileEditor& editor = controller.profileEditor();
  const ProfileForm& form = editor.form();
  const auto nameCount = core::playerNameLength(form.name);
  // White space around the text is left out of the count while the field keeps what was typed: "
  // ab " counts as 2.
  const auto bioCount = core::codePointCount(core::trimWhiteSpace(form.bio));

  std::vector<Node> avatarButtons;
  for (const auto& info : kAvatars) {
    // The form holds the avatar as its id, while the click handler passes the enum value. That
    // value is captured by copy, so the handler does not depend on the loop variable.
    const bool chosen = form.avatar == info.id;
    avatarButtons.push_back(
        el("button",
           {key(std::string(info.id)), attr("type", "button"), cls(chosen ? "avatar-choice chosen" : "avatar-choice"),
            attr("aria-pressed", chosen ? "true" : "false"),
            onClick([&controller, avatar = info.avatar](const Event&) { controller.editProfileAvatar(avatar); })},
           {avatarPictogram(info.avatar), el("span", {}, {text(std::string(info.label))})}));
  }

  // The browser's maxlength counts UTF-16 units, where one emoji can take two or more, so it is a
  // different measure from the characters named in the help text. The bio has no maxlength at all:
  // longer text can be typed, and the count shows it. Messages about either field come from the
  // editor.
  std::vector<Node> formChildren{
      el("div", {cls("field")},
         {el("label", {attr("for", "profile-name")}, {text("昵称")}),
          el("input", {id("profile-name"), attr("type", "text"), attr("maxlength", std::to_string(kNameFieldMaxUnits)),
                       attr("autocomplete", "off"), attr("aria-describedby", "profile-name-help"), value(form.name),
                       onInput([&controller](const Event& event) { controller.editProfileName(event.value); })}),
          el("p", {cls("help"), id("profile-name-help")},
             {text("1 到 24 个字（当前 " + std::to_string(nameCount) + "）。进入房间时会用这个昵称。")}),
          fieldError(editor.nameError(), "profile-name")}),
      el("div", {cls("field")},
         {el("span", {cls("field-label"), id("profile-avatar-label")}, {text("头像")}),
          el("div", {role("group"), ariaLabel("选择头像"), cls("avatar-picker")}, std::move(avatarButtons)),
          el("p", {cls("help")}, {text("从四个预设图案中选一个（" + avatarLabels() + "）。")})}),
      el("div", {cls("field")},
         {el("label", {attr("for", "profile-bio")}, {text("个人简介")}),
          el("textarea",
             {id("profile-bio"), attr("rows", "3"), attr("aria-describedby", "profile-bio-help"), value(form.bio),
              onInput([&controller](const Event& event) { controller.editProfileBio(event.value); })}),
          el("p", {cls("help"), id("profile-bio-help")},
             {text("最多 160 个字（当前 " + std::to_string(bioCount) + "）。")}),
          fieldError(editor.bioError(), "profile-bio")}),
      el("div", {cls("form-actions")},
         {el("button", {attr("type", "submit"), cls("primary")}, {text("保存到本机")}),
          el("p", {role("status"), attr("aria-live", "polite"), cls("save-status")},
             {text(statusText(editor.status()))})}),
  };

  // novalidate switches off the browser's own checks, so submitting always reaches
  // submitProfileForm and errors appear in the page's wording. The avatar buttons have type
  // "button" so that choosing one does not submit the form.
  std::vector<Node> children{
      el("h2", {}, {text("个人信息")}),
      el("p", {cls("lead")}, {text("这些资料只保存在本机（这台电脑的浏览器存储里），没有账号后端，也不会上传。")}),
      el("form",
         {cls("profile-form"), ariaLabel("个人信息"), attr("novalidate", ""),
          onSubmit([&controller](const Event&) { controller.submitProfileForm(); })},
         std::move(formChildren)),
  };
  if (controller.roomProtocolRoomOpen()) {
    children.push_back(el("p", {cls("note")},
                          {text("你正在房间里：这里改的昵称只用于"), el("em", {}, {text("下次进入房间")}),
                           text("，不会改动当前房间里已经确定 的玩家身份。")}));
  }
  return el("section", {ariaLabel("个人信息管理"), cls("profile-page")}, std::move(children));
}

}  // namespace lumenfall::app
