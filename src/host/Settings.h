// The settings a bot keeps between calls, as two files of sections of keys: the library's
// RA2ZOV.ini and the host's Vellum.ini. What holds them is a SettingsStore: the INI files in the
// library folder (IniSettingsStore, the host's own format), or a database for the tools.
//
// A call reads through its SettingsView, which sees one version of each file for the whole call
// plus what the call changed itself. Every change is one transaction: a plan computed from the
// files' current contents while the store holds them for the caller alone, made all at once or
// not at all.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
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

class SettingsView : public SettingsReader {
 public:
  // Holds the files for this caller alone, runs the plan on their current contents and makes its
  // change to all of them or to none. True when the plan's change was made (an empty change
  // included); false when the plan gave nothing, the files could not be held in time, a name cannot
  // be stored or a file could not be written. The view then sees the files as the change left them.
  [[nodiscard]] virtual bool Apply(std::initializer_list<SettingsFile> files, const SettingsPlan& plan) = 0;

  // Whether a change of this view was not made because the store failed it (the files held by
  // others too long, unreadable or not written, the database busy or broken), rather than because
  // the plan gave nothing or a name cannot be stored.
  bool StoreFailed() const { return storeFailed_; }

 protected:
  // For Apply: notes the store's failure and returns false.
  bool Failed() {
    storeFailed_ = true;
    return false;
  }

 private:
  bool storeFailed_ = false;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // A view for one call.
  virtual std::unique_ptr<SettingsView> OpenView() = 0;
};

// One step, as a change of its own.
[[nodiscard]] bool WriteSetting(SettingsView& settings, SettingsFile file, std::u16string_view section,
                                std::u16string_view key, std::u16string_view value);
[[nodiscard]] bool DeleteSetting(SettingsView& settings, SettingsFile file, std::u16string_view section,
                                 std::u16string_view key);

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
// Replaces the counter by next(old value) in one change and returns the old value; nothing when
// nothing was written.
[[nodiscard]] std::optional<std::int32_t> UpdateCounter(SettingsView& settings, std::u16string_view channel,
                                                        std::u16string_view name,
                                                        const std::function<std::int64_t(std::int32_t)>& next);

}  // namespace zr2
