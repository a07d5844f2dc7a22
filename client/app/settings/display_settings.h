// The player's display choices: card size, reduced motion, card names and concede confirmation. They
// change only how this client looks and asks, never match state. Read once at start; every change is
// written first and takes effect only when the write succeeded.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "client/platform/storage.h"

namespace lumenfall::app {

inline constexpr std::string_view kDisplaySettingsKey = "lumenfall.desktop-client.display-settings.v1";
inline constexpr std::string_view kDisplaySettingsSaveFailed = "显示设置未能保存，请检查本机存储。";

enum class CardScale { Small, Medium, Large };

struct CardScaleOption {
  CardScale scale;
  std::string_view name;   // stored value and style state: "small", "medium", "large"
  std::string_view label;  // "小", "中", "大"
};

inline constexpr std::array<CardScaleOption, 3> kCardScaleOptions{{
    {CardScale::Small, "small", "小"},
    {CardScale::Medium, "medium", "中"},
    {CardScale::Large, "large", "大"},
}};

std::string_view cardScaleName(CardScale scale);

struct DisplaySettings {
  CardScale cardScale = CardScale::Medium;
  bool reducedMotion = false;
  bool showCardNames = true;
  bool confirmConcede = true;

  bool operator==(const DisplaySettings&) const = default;
};

// Defaults without storage, on a read failure, for unreadable JSON and for a record of another version;
// otherwise field by field, each invalid field replaced by its default.
DisplaySettings loadDisplaySettings(platform::Storage* storage);
// Writes all four fields with schemaVersion 1; answers whether the write succeeded.
bool saveDisplaySettings(platform::Storage* storage, const DisplaySettings& settings);

// The settings as shown, and the error of the last failed change.
class DisplaySettingsHolder {
 public:
  explicit DisplaySettingsHolder(platform::Storage* storage)
      : storage_(storage), settings_(loadDisplaySettings(storage)) {}

  const DisplaySettings& settings() const { return settings_; }
  const std::optional<std::string>& error() const { return error_; }
  // Saves first: on failure the shown settings stay and the error is set; on success they take effect
  // and the error clears.
  bool change(const DisplaySettings& next);

 private:
  platform::Storage* storage_;
  DisplaySettings settings_;
  std::optional<std::string> error_;
};

}  // namespace lumenfall::app
