// The settings store: the library's RA2ZOV.ini and the host's Vellum.ini in the library folder.
//
// Windows private-profile semantics on our own reader and writer: case-insensitive sections and
// keys, values replaced in place, blanks and one pair of quotes stripped on read, at most 511
// characters read. Files are in the ANSI code page. Beyond the platform's behaviour, every write
// replaces the file atomically, and no section, key or value can forge structure: the characters
// that would ("%", CR, LF and other controls, "=" in keys, a leading "[" in keys, "]" in sections,
// blanks at either end, a value wrapped in quotes) are stored as %XX and read back as they were.
// Ordinary texts are stored exactly as the Windows functions store them.
//
// Reading: a file is parsed once and its parsed form kept while the file is unchanged (see
// SettingsCall). Writing: a change holds a lock beside the file for its whole span, re-reads the
// file under it, and replaces the file; a change that could not be made returns false and leaves
// the file as it was.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/IntegerText.h"

namespace zr2 {

class SettingsDocument;

enum class SettingsFile { Library, Host };  // RA2ZOV.ini, Vellum.ini

// While one lives, each settings file is looked at once (at its first use) and every read sees
// that one version of it, plus the changes this call wrote itself. Every entry runs inside one; a
// read outside looks at the file afresh. Calls nest: only the outermost one takes the versions.
class SettingsCall {
 public:
  SettingsCall();
  ~SettingsCall();
  SettingsCall(const SettingsCall&) = delete;
  SettingsCall& operator=(const SettingsCall&) = delete;

  // The version of the file that reads see now.
  static std::shared_ptr<const SettingsDocument> Document(SettingsFile file);
  // What this call wrote, for its own later reads.
  static void Written(SettingsFile file, std::shared_ptr<const SettingsDocument> document);

 private:
  static SettingsCall* Outermost();
  SettingsCall* outer_;
  std::shared_ptr<const SettingsDocument> documents_[2];
};

std::optional<std::u16string> ReadSettingValue(SettingsFile file, std::u16string_view section, std::u16string_view key);
std::u16string ReadSetting(SettingsFile file, std::u16string_view section, std::u16string_view key,
                           std::u16string_view fallback);
std::int32_t ReadIntSetting(SettingsFile file, std::u16string_view section, std::u16string_view key,
                            std::int32_t fallback);

// Several changes to one file, made together under one lock.
class SettingsChange {
 public:
  SettingsChange& Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  SettingsChange& SetInt(std::u16string_view section, std::u16string_view key, std::int64_t value);
  SettingsChange& Remove(std::u16string_view section, std::u16string_view key);
  SettingsChange& RemoveSection(std::u16string_view section);

  // The file's bytes with every change made; nullopt when a name cannot be stored.
  std::optional<std::string> ApplyTo(const SettingsDocument& document) const;

 private:
  enum class Kind { Set, Remove, RemoveSection };
  struct Step {
    Kind kind;
    std::u16string section, key, value;
  };
  std::vector<Step> steps_;
};

// False when the change was not made (a name the code page cannot hold, the lock not had, the
// file not written); the file is then as it was.
bool ApplySettings(SettingsFile file, const SettingsChange& change);
bool WriteSetting(SettingsFile file, std::u16string_view section, std::u16string_view key, std::u16string_view value);
bool WriteIntSetting(SettingsFile file, std::u16string_view section, std::u16string_view key, std::int64_t value);
bool DeleteSetting(SettingsFile file, std::u16string_view section, std::u16string_view key);
bool DeleteSection(SettingsFile file, std::u16string_view section);

// Whether a channel has a section of its own: not empty and not named like a section the files
// keep for themselves (CharactersName, GameMode, DefaultCounters). A query window's "channel" is the
// other user's nick, so such names can reach an entry; the channel accessors below leave them alone.
bool IsChannelSection(std::u16string_view channel);

// Channel settings of RA2ZOV.ini.
std::u16string ReadModeText(std::u16string_view channel);
bool WriteModeText(std::u16string_view channel, std::u16string_view text);
bool BotEnabled(std::u16string_view channel);
bool SetBotEnabled(std::u16string_view channel, bool on);

// Players in Vellum.ini. The character key is the nick upper-cased by the locale with ASCII digits
// and underscores removed, so taro, Taro_ and taro2 are one player.
std::u16string CharacterKey(std::u16string_view text);
std::u16string CharacterName(std::u16string_view nick);
std::optional<std::int32_t> ReadCounter(std::u16string_view channel, std::u16string_view name);
std::int32_t CounterOrZero(std::u16string_view channel, std::u16string_view name);
bool WriteCounter(std::u16string_view channel, std::u16string_view name, std::int64_t value);
// Replaces the counter by next(old value), read and written under one lock, and returns the old
// value; nullopt when nothing was written.
std::optional<std::int32_t> UpdateCounter(std::u16string_view channel, std::u16string_view name,
                                          const std::function<std::int64_t(std::int32_t)>& next);
std::optional<std::int32_t> AddToCounter(std::u16string_view channel, std::u16string_view name, std::int64_t delta);
bool ClearCounters(std::u16string_view channel);

}  // namespace zr2
