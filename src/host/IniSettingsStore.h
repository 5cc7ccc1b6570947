// The settings as the host keeps them: RA2ZOV.ini and Vellum.ini in the library folder.
//
// Windows private-profile semantics on our own reader and writer: case-insensitive sections and
// keys, values replaced in place, blanks and one pair of quotes stripped on read, at most 511
// characters read. Files are in the ANSI code page. Beyond the platform's behaviour, every write
// replaces the file atomically, and no section, key or value can forge structure: the characters
// that would ("%", CR, LF and other controls, "=" in keys, a leading "[" in keys, "]" in sections,
// blanks at either end, a value wrapped in quotes) are stored as %XX and read back as they were.
// Ordinary texts are stored exactly as the Windows functions store them. A name that the code page
// cannot hold is never stored (it would be stored as another name).
//
// Reading: a file is parsed once and its parsed form kept while the file is unchanged; a view looks
// at each file once, at its first use. Changing: the store takes a lock beside each file it changes
// (RA2ZOV.ini.lock, Vellum.ini.lock, always in that order), reads the files again under the locks,
// runs the plan and replaces the files; when the second file cannot be replaced, the first gets its
// old bytes back.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/Settings.h"
#include "platform/LogLimit.h"
#include "platform/Pool.h"

namespace zr2 {

// How the files hold names and values, for a store that keeps the same texts elsewhere (the tools'
// database): texts as they stand in a file, decoded from the code page.
// A name as stored (escaped); nothing for a name that is never stored.
std::optional<std::u16string> IniStoredSection(std::u16string_view name);
std::optional<std::u16string> IniStoredKey(std::u16string_view name);
// A value as a reader of the file finds it after a write: escaped, through the code page, without
// blanks at either end.
std::u16string IniStoredValue(std::u16string_view value);
// What a read returns for a value as the file holds it.
std::u16string IniReadValue(std::u16string_view stored);
// The name a stored (escaped) name stands for.
std::u16string IniReadName(std::u16string_view stored);

class SettingsDocument;
class DocumentCache;
struct RecentVersions;

class IniSettingsStore final : public SettingsStore {
 public:
  // How a file is replaced; tests put a failing one in its place.
  using ReplaceFunction = std::function<bool(const std::filesystem::path& path, std::string_view content)>;

  explicit IniSettingsStore(const std::filesystem::path& folder, ReplaceFunction replace = {});
  ~IniSettingsStore() override;

  std::unique_ptr<SettingsView> OpenView() override;

  const std::filesystem::path& PathOf(SettingsFile file) const { return paths_[Index(file)]; }

 private:
  friend class IniSettingsView;
  static int Index(SettingsFile file) { return file == SettingsFile::Library ? 0 : 1; }

  std::filesystem::path paths_[2];
  std::filesystem::path lockPaths_[2];  // RA2ZOV.ini.lock, Vellum.ini.lock
  ReplaceFunction replace_;
  std::unique_ptr<DocumentCache> cache_;
  // A change of both files whose first file could not be put back is logged here.
  platform::LogLimit rollbackLog_;
  // What recent views read, lent to the next ones.
  std::unique_ptr<platform::Pool<RecentVersions>> recent_;
};

}  // namespace zr2
