#include "host/Settings.h"

namespace zr2 {

bool WriteSetting(SettingsView& settings, SettingsFile file, std::u16string_view section, std::u16string_view key,
                  std::u16string_view value) {
  return settings.Apply({file}, [&](const SettingsReader&) { return SettingsChange().Set(file, section, key, value); });
}

bool DeleteSetting(SettingsView& settings, SettingsFile file, std::u16string_view section, std::u16string_view key) {
  return settings.Apply({file}, [&](const SettingsReader&) { return SettingsChange().Remove(file, section, key); });
}

std::optional<std::int32_t> UpdateCounter(SettingsView& settings, std::u16string_view channel,
                                          std::u16string_view name,
                                          const std::function<std::int64_t(std::int32_t)>& next) {
  if (!IsChannelSection(channel)) return std::nullopt;
  std::int32_t old = 0;
  const bool written = settings.Apply({SettingsFile::Host}, [&](const SettingsReader& current) {
    old = CounterOrZero(current, channel, name);
    SettingsChange change;
    SetCounter(change, channel, name, next(old));
    return std::optional(std::move(change));
  });
  if (!written) return std::nullopt;
  return old;
}

}  // namespace zr2
