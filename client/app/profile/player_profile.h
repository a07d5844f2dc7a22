// The player's local profile: nickname, preset avatar and short bio. Never leaves this machine.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/player_name.h"
#include "client/platform/storage.h"

namespace lumenfall::app {

inline constexpr std::string_view kPlayerProfileKey = "lumenfall.desktop-client.player-profile.v1";
inline constexpr std::string_view kDefaultPlayerName = "玩家";
// The nickname follows the one player-name rule; these name its numbers where the profile shows them.
inline constexpr std::size_t kMaxNameLength = core::kPlayerNameMaxCodePoints;
inline constexpr std::size_t kMaxBioLength = 160;
inline constexpr std::size_t kNameFieldMaxUnits = core::kPlayerNameFieldMaxUnits;

enum class Avatar { Rune, Blade, Star, Leaf };

struct AvatarInfo {
  Avatar avatar;
  std::string_view id;
  std::string_view label;
};

inline constexpr std::array<AvatarInfo, 4> kAvatars{{
    {Avatar::Rune, "rune", "符文"},
    {Avatar::Blade, "blade", "利刃"},
    {Avatar::Star, "star", "星辰"},
    {Avatar::Leaf, "leaf", "新叶"},
}};

const AvatarInfo& avatarInfo(Avatar avatar);
std::optional<Avatar> avatarById(std::string_view id);

struct PlayerProfile {
  std::string name{kDefaultPlayerName};
  Avatar avatar = Avatar::Rune;
  std::string bio;

  bool operator==(const PlayerProfile&) const = default;
};

// What the profile form holds while the player edits it.
struct ProfileForm {
  std::string name;
  std::string avatar;  // an avatar id; an unknown one saves as "rune"
  std::string bio;
};

inline constexpr std::string_view kNameError = "昵称需为 1 到 24 个字。";
inline constexpr std::string_view kBioError = "个人简介最多 160 个字。";

struct ProfileValidation {
  std::optional<PlayerProfile> profile;  // set when the form is valid
  std::optional<std::string> nameError;
  std::optional<std::string> bioError;
};

// Reads the stored profile; anything missing or unreadable falls back to the defaults, field by field.
PlayerProfile loadPlayerProfile(platform::Storage& storage);
ProfileValidation validateProfileForm(const ProfileForm& form);
// Validates and writes; false when the values are invalid or the write failed.
bool savePlayerProfile(platform::Storage& storage, const ProfileForm& form);

}  // namespace lumenfall::app
