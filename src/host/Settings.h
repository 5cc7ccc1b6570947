// The settings a bot keeps between calls, and what holds them: a SettingsStore, the INI files in
// the library folder (IniSettingsStore, the host's own format), or a database for the tools.
//
// A call reads through its SettingsView, which sees one version of each file for the whole call
// plus what the call changed itself. Every change is one transaction: a plan computed from the
// files' current contents while the store holds them for the caller alone, made all at once or
// not at all.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "host/SettingsValues.h"

namespace zr2 {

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
  // Whether, besides, the store lost touch with a change at its commit and could not learn whether
  // it was made: it may have been.
  bool OutcomeUnknown() const { return outcomeUnknown_; }

 protected:
  // For Apply: notes the store's failure and returns false.
  bool Failed() {
    storeFailed_ = true;
    return false;
  }
  bool FailedUnknown() {
    outcomeUnknown_ = true;
    return Failed();
  }

 private:
  bool storeFailed_ = false;
  bool outcomeUnknown_ = false;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // A view for one call.
  virtual std::unique_ptr<SettingsView> OpenView() = 0;
  // A view for a call of a request that began at time.began: a store with deadlines counts them
  // from then. A quick call (one that changes nothing) must not wait on a slow store, which answers
  // its reads from what it read last when it cannot answer at once.
  struct CallTime {
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    bool quick = false;
  };
  virtual std::unique_ptr<SettingsView> OpenViewFor(const CallTime& /*time*/) { return OpenView(); }
};

// One step, as a change of its own.
[[nodiscard]] bool WriteSetting(SettingsView& settings, SettingsFile file, std::u16string_view section,
                                std::u16string_view key, std::u16string_view value);
[[nodiscard]] bool DeleteSetting(SettingsView& settings, SettingsFile file, std::u16string_view section,
                                 std::u16string_view key);

// Replaces the counter by next(old value) in one change and returns the old value; nothing when
// nothing was written.
[[nodiscard]] std::optional<std::int32_t> UpdateCounter(SettingsView& settings, std::u16string_view channel,
                                                        std::u16string_view name,
                                                        const std::function<std::int64_t(std::int32_t)>& next);

}  // namespace zr2
