#include "host/SettingsValues.h"

#include <algorithm>
#include <string>

#include "platform/Platform.h"
#include "text/TextConversion.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Nothing longer than a read returns is worth keeping.
constexpr size_t kValueCapacity = 511;

}  // namespace

std::u16string ReadSetting(const SettingsReader& settings, SettingsFile file, std::u16string_view section,
                           std::u16string_view key, std::u16string_view fallback) {
  std::optional<std::u16string> value = settings.Value(file, section, key);
  return value ? std::move(*value) : std::u16string(fallback);
}

std::int32_t ReadIntSetting(const SettingsReader& settings, SettingsFile file, std::u16string_view section,
                            std::u16string_view key, std::int32_t fallback) {
  const std::optional<std::u16string> value = settings.Value(file, section, key);
  if (!value || value->empty()) return fallback;
  return ReadLeadingInteger(*value);
}

SettingsChange& SettingsChange::Set(SettingsFile file, std::u16string_view section, std::u16string_view key,
                                    std::u16string_view value) {
  steps_.push_back({file, Kind::Set, std::u16string(section), std::u16string(key), std::u16string(value)});
  return *this;
}

SettingsChange& SettingsChange::SetInt(SettingsFile file, std::u16string_view section, std::u16string_view key,
                                       std::int64_t value) {
  return Set(file, section, key, FormatInteger(ClampToInt32(value)));
}

SettingsChange& SettingsChange::Remove(SettingsFile file, std::u16string_view section, std::u16string_view key) {
  steps_.push_back({file, Kind::Remove, std::u16string(section), std::u16string(key), {}});
  return *this;
}

SettingsChange& SettingsChange::RemoveSection(SettingsFile file, std::u16string_view section) {
  steps_.push_back({file, Kind::RemoveSection, std::u16string(section), {}, {}});
  return *this;
}

bool IsChannelSection(std::u16string_view channel) {
  static constexpr std::u16string_view kOwnSections[] = {u"CharactersName", u"GameMode", u"DefaultCounters"};
  if (channel.empty()) return false;
  // Most channels start with "#"; no name of the files' own does, whatever the case rules.
  if (channel.front() == u'#') return true;
  return std::none_of(std::begin(kOwnSections), std::end(kOwnSections), [&](std::u16string_view own) {
    return platform::LocaleEqualsNoCase(channel, own);
  });
}

std::u16string ReadModeText(const SettingsReader& settings, std::u16string_view channel) {
  if (!IsChannelSection(channel)) return {};
  return BlankLineBreaks(ReadSetting(settings, SettingsFile::Library, channel, u"Mode", u""));
}

bool BotEnabled(const SettingsReader& settings, std::u16string_view channel) {
  return !IsChannelSection(channel) || ReadIntSetting(settings, SettingsFile::Library, channel, u"UnExecutable", 0) == 0;
}

std::u16string StoredModeText(std::u16string_view text) { return AsciiUpperCase(text.substr(0, kValueCapacity)); }

std::u16string CharacterKey(std::u16string_view text) {
  std::u16string key = platform::LocaleUpperCase(text);
  std::erase_if(key, [](char16_t c) { return IsDigit(c) || c == u'_'; });
  return key;
}

std::u16string CharacterName(const SettingsReader& settings, std::u16string_view nick) {
  return BlankLineBreaks(ReadSetting(settings, SettingsFile::Host, u"CharactersName", CharacterKey(nick), nick));
}

std::optional<std::int32_t> ReadCounter(const SettingsReader& settings, std::u16string_view channel,
                                        std::u16string_view name) {
  if (!IsChannelSection(channel)) return std::nullopt;
  const std::optional<std::u16string> text = settings.Value(SettingsFile::Host, channel, CharacterKey(name));
  if (!text) return std::nullopt;
  return ReadPlainInteger(*text);
}

std::int32_t CounterOrZero(const SettingsReader& settings, std::u16string_view channel, std::u16string_view name) {
  if (!IsChannelSection(channel)) return 0;
  return ReadIntSetting(settings, SettingsFile::Host, channel, CharacterKey(name), 0);
}

void SetCounter(SettingsChange& change, std::u16string_view channel, std::u16string_view name, std::int64_t value) {
  change.SetInt(SettingsFile::Host, channel, CharacterKey(name), value);
}

}  // namespace zr2
