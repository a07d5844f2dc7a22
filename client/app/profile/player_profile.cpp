/*
 * Looks up preset avatars and moves the player's profile between the form, the checked value and a
 * versioned record in storage. Saving runs the form through validation first and writes the
 * cleaned result, while loading checks the name, avatar and bio again because stored data may not
 * match the current rules.
 */
#include "client/app/profile/player_profile.h"

#include "client/core/value_checks.h"
#include "client/core/versioned_record.h"

namespace lumenfall::app {

using core::codePointCount;
using core::Json;
using core::trimWhiteSpace;

const AvatarInfo& avatarInfo(Avatar avatar) {
  for (const auto& info : kAvatars) {
    if (info.avatar == avatar) return info;
  }
  // A value outside the table gets the first entry, so the returned reference is valid for any
  // input.
  return kAvatars.front();
}

std::optional<Avatar> avatarById(std::string_view id) {
  for (const auto& info : kAvatars) {
    if (info.id == id) return info.avatar;
  }
  return std::nullopt;
}

PlayerProfile loadPlayerProfile(platform::Storage& storage) {
  PlayerProfile profile;
  // The 1 here has to agree with the schemaVersion that savePlayerProfile writes.
  const auto stored = core::readVersionedRecord(&storage, kPlayerProfileKey, {1});
  if (!stored) return profile;
  const Json& record = stored->record;

  if (const auto name = record.find("name"); name != record.end() && name->is_string()) {
    if (auto checked = core::checkedPlayerName(name->get_ref<const std::string&>())) profile.name = std::move(*checked);
  }
  if (const auto avatar = record.find("avatar"); avatar != record.end() && avatar->is_string()) {
    profile.avatar = avatarById(avatar->get_ref<const std::string&>()).value_or(Avatar::Rune);
  }
  if (const auto bio = record.find("bio"); bio != record.end() && bio->is_string()) {
    const auto trimmed = trimWhiteSpace(bio->get_ref<const std::string&>());
    // A stored bio over the limit is dropped whole, not cut, and leaves the default empty one.
    if (codePointCount(trimmed) <= kMaxBioLength) profile.bio = std::string(trimmed);
  }
  return profile;
}

ProfileValidation validateProfileForm(const ProfileForm& form) {
  ProfileValidation result;
  auto name = core::checkedPlayerName(form.name);
  if (!name) result.nameError = std::string(kNameError);
  const auto bio = trimWhiteSpace(form.bio);
  // The limit applies after trimming: 160 characters followed by two spaces still pass.
  if (!form.bio.empty() && codePointCount(bio) > kMaxBioLength) result.bioError = std::string(kBioError);
  if (result.nameError || result.bioError) return result;
  // Dereferencing name is allowed here because a missing one set nameError and returned above.
  result.profile = PlayerProfile{std::move(*name), avatarById(form.avatar).value_or(Avatar::Rune), std::string(bio)};
  return result;
}

bool savePlayerProfile(platform::Storage& storage, const ProfileForm& form) {
  const auto validation = validateProfileForm(form);
  if (!validation.profile) return false;
  Json record = Json::object();
  record["schemaVersion"] = 1;
  record["name"] = validation.profile->name;
  record["avatar"] = avatarInfo(validation.profile->avatar).id;
  record["bio"] = validation.profile->bio;
  // The replace handler substitutes invalid UTF-8 in the text; the strict default would throw.
  return storage.write(kPlayerProfileKey, record.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace lumenfall::app
