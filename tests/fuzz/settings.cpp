// The settings store on any file. Input: one control byte, then "SECTION\tKEY\tVALUE" in the ANSI
// code page, then a NUL and the bytes of RA2ZOV.ini (no NUL: no file). The control byte picks the
// change (write, delete a key, delete a section) and whether its names come from the file.
// Checks: reads change nothing; a written value reads back exactly (when the code page holds it,
// cut at the 511 characters a read returns); writing it again changes no byte; a name the store
// never holds (empty, or not in the code page) changes no byte; every other key keeps its value.
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace {

using zr2::SettingsFile;
using zr2::fuzz::Fail;
using zr2::fuzz::Printable;

// Every read parses the file again (it was just written), so the names looked at are capped.
constexpr size_t kMaxPairs = 24;
constexpr size_t kValueCapacity = 511;

struct Pair {
  std::u16string section, key;
};

std::u16string Trimmed(std::u16string text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u" \t") + 1 - first);
}

// The section and key names of the file, roughly as a reader sees them: only a guide to which
// names to look up, since every value compared is read through the store itself.
std::vector<Pair> NamesIn(std::string_view file) {
  std::vector<Pair> pairs;
  std::u16string section;
  for (size_t start = 0; start < file.size() && pairs.size() < kMaxPairs;) {
    const size_t newline = std::min(file.find('\n', start), file.size());
    std::string_view line = file.substr(start, newline - start);
    start = newline + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    if (line[first] == '[') {
      const size_t close = line.rfind(']');
      if (close != std::string_view::npos) section = Trimmed(zr2::platform::AnsiToText(line.substr(first + 1, close - first - 1)));
    } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
      pairs.push_back({section, Trimmed(zr2::platform::AnsiToText(line.substr(0, equals)))});
    }
  }
  return pairs;
}

std::vector<std::optional<std::u16string>> ReadAll(zr2::SettingsStore& store, const std::vector<Pair>& pairs) {
  const auto settings = store.OpenView();
  std::vector<std::optional<std::u16string>> values;
  for (const Pair& p : pairs) values.push_back(settings->Value(SettingsFile::Library, p.section, p.key));
  return values;
}

bool Storable(std::u16string_view name) { return !name.empty() && zr2::platform::IsAnsiRepresentable(name); }

std::string Shown(std::u16string_view text) { return Printable(zr2::platform::TextToAnsi(text)); }

enum class Change { Write, DeleteKey, DeleteSection };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static zr2::fuzz::RunFolder folder;
  static const std::filesystem::path path = folder.path() / "RA2ZOV.ini";
  zr2::SettingsStore& store = folder.engine().Store();
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto change = static_cast<Change>(data[0] % 3);
  const bool namesFromFile = (data[0] / 3) % 2 == 1;

  const size_t nul = input.find('\0');
  const std::string_view command = input.substr(0, nul);
  const std::optional<std::string_view> file =
      nul == std::string_view::npos ? std::nullopt : std::optional(input.substr(nul + 1));

  // A new file each time (written aside and renamed), as an editor would save it.
  std::error_code error;
  std::filesystem::remove(path, error);
  if (file) {
    const std::filesystem::path aside = folder.path() / "fuzz.tmp";
    if (FILE* out = std::fopen(aside.c_str(), "wb")) {
      std::fwrite(file->data(), 1, file->size(), out);
      std::fclose(out);
    }
    std::filesystem::rename(aside, path);
  }
  const auto bytes = [] { return zr2::platform::ReadWholeFile(path); };

  std::u16string fields[3];
  for (size_t i = 0, start = 0; i < 3 && start <= command.size(); ++i) {
    const size_t tab = i == 2 ? command.size() : std::min(command.find('\t', start), command.size());
    fields[i] = zr2::platform::AnsiToText(command.substr(start, tab - start));
    start = tab + 1;
  }
  const std::vector<Pair> pairs = file ? NamesIn(*file) : std::vector<Pair>{};
  Pair target{fields[0], fields[1]};
  if (namesFromFile && !pairs.empty()) target = pairs[(data[0] / 6) % pairs.size()];
  const std::u16string& value = fields[2];
  const std::string what = "[" + Shown(target.section) + "] " + Shown(target.key) + "=" + Shown(value);

  const std::vector<std::optional<std::u16string>> before = ReadAll(store, pairs);
  const std::optional<std::string> original = bytes();
  if (original != file) Fail("reading changed the file");

  // Each change is a call of its own; whether it says it was made is the checks' business below.
  zr2::SettingsChange step;
  switch (change) {
    case Change::Write: step.Set(SettingsFile::Library, target.section, target.key, value); break;
    case Change::DeleteKey: step.Remove(SettingsFile::Library, target.section, target.key); break;
    case Change::DeleteSection: step.RemoveSection(SettingsFile::Library, target.section); break;
  }
  const bool made = store.OpenView()->Apply({SettingsFile::Library}, [&](const zr2::SettingsReader&) { return step; });
  const std::optional<std::string> changed = bytes();
  const bool stored = Storable(target.section) && (change == Change::DeleteSection || Storable(target.key));
  if (!stored && changed != original) Fail("a name the store never holds changed the file: " + what);
  if (made != stored) Fail(std::string(made ? "a change that cannot be made said it was: " : "a change was refused: ") + what);

  if (change == Change::Write && stored) {
    const std::optional<std::u16string> back = store.OpenView()->Value(SettingsFile::Library, target.section, target.key);
    if (!back) Fail("a written key is missing: " + what);
    if (zr2::platform::IsAnsiRepresentable(value) && *back != value.substr(0, kValueCapacity))
      Fail("a written value reads back as " + Shown(*back) + ": " + what);
    if (!zr2::WriteSetting(*store.OpenView(), SettingsFile::Library, target.section, target.key, value))
      Fail("writing the value a key holds was refused: " + what);
    if (bytes() != changed) Fail("writing the value a key holds changed the file: " + what);
  }

  const std::vector<std::optional<std::u16string>> after = ReadAll(store, pairs);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    const bool sameSection = zr2::platform::LocaleEqualsNoCase(p.section, target.section);
    if (sameSection && (change == Change::DeleteSection || zr2::platform::LocaleEqualsNoCase(p.key, target.key)))
      continue;
    if (before[i] != after[i])
      Fail("[" + Shown(p.section) + "] " + Shown(p.key) + " changed from " + (before[i] ? Shown(*before[i]) : "(absent)") +
           " to " + (after[i] ? Shown(*after[i]) : "(absent)") + " after a change of " + what);
  }
  return 0;
}
