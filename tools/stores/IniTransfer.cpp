#include "IniTransfer.h"

#include <optional>
#include <stdexcept>

#include "host/SettingsDocument.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

constexpr const char* kFileNames[2] = {"RA2ZOV.ini", "Vellum.ini"};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// As long as the INI store waits for its locks.
constexpr int kLockTimeoutMs = 2000;

}  // namespace

StoredFile ParseIniFile(const std::string& bytes) {
  const SettingsDocument document(bytes);
  StoredFile file;
  file.byteOrderMark = bytes.starts_with(kByteOrderMark);
  platform::AnsiCodec codec;
  for (SettingsDocument::SpelledSection& section : document.Spelled()) {
    StoredFile::Section& stored = file.sections.emplace_back(StoredFile::Section{std::move(section.name), {}});
    stored.entries.reserve(section.entries.size());
    for (SettingsDocument::SpelledEntry& entry : section.entries)
      stored.entries.push_back({std::move(entry.key), codec.Decode(entry.value)});
  }
  return file;
}

std::string IniFileBytes(const StoredFile& file) {
  std::string bytes(file.byteOrderMark ? kByteOrderMark : "");
  platform::AnsiCodec codec;
  for (const StoredFile::Section& section : file.sections) {
    bytes += '[';
    bytes += codec.Encode(section.name);
    bytes += "]\r\n";
    for (const StoredFile::Entry& entry : section.entries) {
      bytes += codec.Encode(entry.key);
      bytes += '=';
      bytes += codec.Encode(entry.value);
      bytes += "\r\n";
    }
  }
  return bytes;
}

void ImportIni(DatabaseSettingsStore& store, const std::filesystem::path& folder) {
  StoredFiles files;
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path path = folder / kFileNames[i];
    if (std::optional<platform::FileVersion> version = platform::ReadFileVersion(path))
      files[i] = ParseIniFile(version->content);
    else if (platform::IdentifyFile(path))
      throw std::runtime_error("cannot read " + path.string());
  }
  // Most likely a mistyped folder: importing it would empty the database.
  if (!files[0] && !files[1])
    throw std::runtime_error(folder.string() + " holds neither RA2ZOV.ini nor Vellum.ini");
  store.ReplaceAll(files);
}

void ExportIni(DatabaseSettingsStore& store, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
  const StoredFiles files = store.ReadAll();
  // Taken as the INI store takes them, so a bot working on the folder never loses a change to us.
  std::optional<platform::FileLock> locks[2];
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path lock = folder / (std::string(kFileNames[i]) + ".lock");
    if (!locks[i].emplace(lock, kLockTimeoutMs).Held()) throw std::runtime_error("cannot lock " + lock.string());
  }
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path path = folder / kFileNames[i];
    if (files[i]) {
      if (!platform::ReplaceFile(path, IniFileBytes(*files[i]))) throw std::runtime_error("cannot write " + path.string());
    } else if (std::filesystem::remove(path, error); error) {
      throw std::runtime_error("cannot remove " + path.string() + ": " + error.message());
    }
  }
}

}  // namespace zr2
