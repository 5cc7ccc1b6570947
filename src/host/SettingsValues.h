// The values of the settings a bot keeps between calls: two files of sections of keys (the
// library's RA2ZOV.ini and the host's Vellum.ini), read through a SettingsReader, and the changes
// that commands plan on them. Game logic works on these; only the entries make changes
// (host/Settings.h holds the store).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/IntegerText.h"

namespace zr2 {

enum class SettingsFile { Library, Host };  // RA2ZOV.ini, Vellum.ini

// Values as stored: case-insensitive sections and keys; a missing file, section or key is absent.
class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  virtual std::optional<std::u16string> Value(SettingsFile file, std::u16string_view section,
                                              std::u16string_view key) const = 0;
};

std::u16string ReadSetting(const SettingsReader& settings, SettingsFile file, std::u16string_view section,
                           std::u16string_view key, std::u16string_view fallback);
// The value read as the Windows function reads integers; the fallback when absent or empty.
std::int32_t ReadIntSetting(const SettingsReader& settings, SettingsFile file, std::u16string_view section,
                            std::u16string_view key, std::int32_t fallback);

// Steps made together, in order, each step on the files as the steps before it left them.
class SettingsChange {
 public:
  enum class Kind { Set, Remove, RemoveSection };
  struct Step {
    SettingsFile file;
    Kind kind;
    std::u16string section, key, value;
  };

  SettingsChange& Set(SettingsFile file, std::u16string_view section, std::u16string_view key, std::u16string_view value);
  SettingsChange& SetInt(SettingsFile file, std::u16string_view section, std::u16string_view key, std::int64_t value);
  SettingsChange& Remove(SettingsFile file, std::u16string_view section, std::u16string_view key);
  SettingsChange& RemoveSection(SettingsFile file, std::u16string_view section);

  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// What a change makes of the files as they are now; nothing when it cannot or need not be made
// (then nothing is written and the change does not count as made). A plan may run more than once
// (a store may try again after a conflict), so it draws no dice and only reads what it is given.
using SettingsPlan = std::function<std::optional<SettingsChange>(const SettingsReader& current)>;

// Whether a channel has a section of its own: not empty and not named like a section the files
// keep for themselves (CharactersName, GameMode, DefaultCounters). A query window's "channel" is the
// other user's nick, so such names can reach an entry; the channel accessors below leave them alone.
bool IsChannelSection(std::u16string_view channel);

// Channel settings of RA2ZOV.ini.
std::u16string ReadModeText(const SettingsReader& settings, std::u16string_view channel);
bool BotEnabled(const SettingsReader& settings, std::u16string_view channel);
// The stored form of a mode alias as typed.
std::u16string StoredModeText(std::u16string_view text);

// Players in Vellum.ini. The character key is the nick upper-cased by the locale with ASCII digits
// and underscores removed, so taro, Taro_ and taro2 are one player.
std::u16string CharacterKey(std::u16string_view text);
std::u16string CharacterName(const SettingsReader& settings, std::u16string_view nick);
std::optional<std::int32_t> ReadCounter(const SettingsReader& settings, std::u16string_view channel,
                                        std::u16string_view name);
std::int32_t CounterOrZero(const SettingsReader& settings, std::u16string_view channel, std::u16string_view name);
void SetCounter(SettingsChange& change, std::u16string_view channel, std::u16string_view name, std::int64_t value);
}  // namespace zr2
