/*
 * Keeps the display settings in one versioned JSON record and turns the card size into its stored
 * name and back through kCardScaleOptions. Loading starts from the defaults and replaces a field
 * when the record holds a value of the right type. DisplaySettingsHolder::change saves before it
 * adopts, so what is shown never runs ahead of what was stored.
 */
#include "client/app/settings/display_settings.h"

#include "client/core/json_access.h"
#include "client/core/value_checks.h"
#include "client/core/versioned_record.h"

namespace lumenfall::app {
namespace {

using core::Json;

// A value of another type counts as absent: a stored 1 for "reducedMotion" is a number, so the
// fallback false stays.
bool flagOr(const Json& record, std::string_view key, bool fallback) {
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

std::string_view cardScaleName(CardScale scale) {
  for (const auto& option : kCardScaleOptions) {
    if (option.scale == scale) return option.name;
  }
  // Reached for an enum value outside the table; the name is still one the loader knows.
  return "medium";
}

DisplaySettings loadDisplaySettings(platform::Storage* storage) {
  DisplaySettings settings;
  const auto stored = core::readVersionedRecord(storage, kDisplaySettingsKey, {1});
  if (!stored) return settings;
  const Json& record = stored->record;

  if (const auto scale = record.find("cardScale"); scale != record.end() && scale->is_string()) {
    for (const auto& option : kCardScaleOptions) {
      // An unknown name such as "huge" matches no option and leaves Medium.
      if (scale->get_ref<const std::string&>() == option.name) settings.cardScale = option.scale;
    }
  }
  settings.reducedMotion = flagOr(record, "reducedMotion", settings.reducedMotion);
  settings.showCardNames = flagOr(record, "showCardNames", settings.showCardNames);
  settings.confirmConcede = flagOr(record, "confirmConcede", settings.confirmConcede);
  return settings;
}

bool saveDisplaySettings(platform::Storage* storage, const DisplaySettings& settings) {
  // Reported as a failed save, so change() refuses new settings when there is no storage.
  if (!storage) return false;
  const Json record = {{"schemaVersion", 1},
                       {"cardScale", std::string(cardScaleName(settings.cardScale))},
                       {"reducedMotion", settings.reducedMotion},
                       {"showCardNames", settings.showCardNames},
                       {"confirmConcede", settings.confirmConcede}};
  return storage->write(kDisplaySettingsKey, record.dump());
}

bool DisplaySettingsHolder::change(const DisplaySettings& next) {
  if (!saveDisplaySettings(storage_, next)) {
    error_ = std::string(kDisplaySettingsSaveFailed);
    return false;
  }
  settings_ = next;
  error_.reset();
  return true;
}

}  // namespace lumenfall::app
