/*
 * Holds a profile form while it is edited: each edit clears the field errors and the save status,
 * and a submit validates the form before the caller's save function sees the result.
 */
#include "client/app/profile/profile_editor.h"

namespace lumenfall::app {

namespace {
ProfileForm formOf(const PlayerProfile& profile) {
  return {profile.name, std::string(avatarInfo(profile.avatar).id), profile.bio};
}
}  // namespace

ProfileEditor::ProfileEditor(const PlayerProfile& current) : form_(formOf(current)) {}

void ProfileEditor::edited() {
  nameError_.reset();
  bioError_.reset();
  status_ = Status::Idle;
}

void ProfileEditor::editName(std::string name) {
  form_.name = std::move(name);
  edited();
}

void ProfileEditor::editAvatar(Avatar avatar) {
  form_.avatar = std::string(avatarInfo(avatar).id);
  edited();
}

void ProfileEditor::editBio(std::string bio) {
  form_.bio = std::move(bio);
  edited();
}

void ProfileEditor::submit(const std::function<bool(const PlayerProfile&)>& save) {
  const auto validation = validateProfileForm(form_);
  nameError_ = validation.nameError;
  bioError_ = validation.bioError;
  // Invalid input never reaches save. The status stays as it was, which is Idle after an edit.
  if (!validation.profile) return;
  status_ = save(*validation.profile) ? Status::Saved : Status::Failed;
}

void ProfileEditor::reset(const PlayerProfile& current) {
  form_ = formOf(current);
  edited();
}

}  // namespace lumenfall::app
