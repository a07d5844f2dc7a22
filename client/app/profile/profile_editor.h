// The profile page's form: values being edited, field errors and the save status.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/app/profile/player_profile.h"

namespace lumenfall::app {

class ProfileEditor {
 public:
  enum class Status { Idle, Saved, Failed };

  explicit ProfileEditor(const PlayerProfile& current);

  const ProfileForm& form() const { return form_; }
  const std::optional<std::string>& nameError() const { return nameError_; }
  const std::optional<std::string>& bioError() const { return bioError_; }
  Status status() const { return status_; }

  void editName(std::string name);
  void editAvatar(Avatar avatar);
  void editBio(std::string bio);
  // Validates; when valid hands the clean profile to `save` and records its answer.
  void submit(const std::function<bool(const PlayerProfile&)>& save);
  // The current profile changed from elsewhere: start over from it.
  void reset(const PlayerProfile& current);

 private:
  void edited();

  ProfileForm form_;
  std::optional<std::string> nameError_;
  std::optional<std::string> bioError_;
  Status status_ = Status::Idle;
};

}  // namespace lumenfall::app
