#include "IniTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "host/IniSettingsStore.h"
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

namespace {

// The bytes of a regular file, read without waiting on what is not one (a FIFO, a device);
// nothing when there is no such file. Throws std::runtime_error.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::uintmax_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  }
  std::string bytes;
  std::string error;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    error = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    error = "not a regular file";
  } else if (static_cast<std::uintmax_t>(status.st_size) > limit) {
    error = "larger than " + std::to_string(limit) + " bytes (--import-max-file)";
  } else {
    bytes.resize(static_cast<size_t>(status.st_size) + 1);
    size_t filled = 0;
    while (error.empty()) {
      if (filled == bytes.size()) bytes.resize(std::min<std::uintmax_t>(filled * 2, limit + 1));
      if (filled > limit) {
        error = "larger than " + std::to_string(limit) + " bytes (--import-max-file)";
        break;
      }
      const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = std::strerror(errno);
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
  }
  close(fd);
  if (!error.empty()) throw std::runtime_error("cannot import " + path.string() + ": " + error);
  return bytes;
}

// Characters the INI store always writes escaped in a name: a name that holds one raw was not
// written by it, and no read finds it.
bool HoldsRaw(std::u16string_view name, bool section) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c < u' ' || c == 0x7F || (section && (c == u'[' || c == u']')) || (!section && i == 0 && c == u'[')) return true;
  }
  return false;
}

std::u16string Folded(std::u16string_view name) {
  std::u16string folded;
  platform::AppendLocaleCaseKey(name, folded);
  return folded;
}

std::string Shown(std::u16string_view text) { return platform::TextToUtf8(text); }

// One file as an import keeps it, with a note for each place where that is not what it says.
StoredFile ReadForImport(const std::filesystem::path& path, std::string bytes, const ImportLimits& limits,
                         std::vector<ImportNote>& notes) {
  const auto note = [&](size_t line, std::string what) { notes.push_back({path, line, std::move(what)}); };
  // A lone CR ends a line (files from old Macs); the parser ends lines at LF.
  const auto loneCr = [&](size_t i) { return bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'); };
  std::string lines;
  size_t cr = bytes.find('\r');
  while (cr != std::string::npos && !loneCr(cr)) cr = bytes.find('\r', cr + 1);
  if (cr == std::string::npos) {
    lines = std::move(bytes);
  } else {
    lines.reserve(bytes.size() + bytes.size() / 16);
    for (size_t i = 0; i < bytes.size(); ++i) {
      lines += bytes[i];
      if (loneCr(i)) lines += '\n';
    }
    bytes = std::string();
  }

  // Each line checked; the line of each section header, in file order.
  platform::AnsiCodec codec;
  std::vector<size_t> headerLines;
  bool inSection = false;
  size_t number = 0;
  for (size_t start = lines.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; start < lines.size();) {
    ++number;
    size_t end = lines.find('\n', start);
    const size_t next = end == std::string::npos ? lines.size() : end + 1;
    if (end == std::string::npos) end = lines.size();
    if (end > start && lines[end - 1] == '\r') --end;
    const std::string_view line = std::string_view(lines).substr(start, end - start);
    start = next;
    if (line.size() > limits.lineBytes)
      throw std::runtime_error("cannot import " + path.string() + ": line " + std::to_string(number) + " is longer than " +
                               std::to_string(limits.lineBytes) + " bytes (--import-max-line)");
    const std::u16string text = codec.Decode(line);
    if (codec.Encode(text) != line) note(number, "bytes that are not CP932 text; kept as the INI store reads them");
    const size_t first = text.find_first_not_of(u" \t");
    if (first != std::u16string::npos && text[first] == u'[') {
      if (text.find(u']', first) == std::u16string::npos) {
        note(number, "a section header without \"]\"; the lines after it go to the section before, as the INI store reads them");
      } else {
        headerLines.push_back(number);
        inSection = true;
      }
    } else if (!inSection && line.find('=') != std::string_view::npos) {
      note(number, "an entry before the first section; dropped");
    }
  }

  StoredFile file = ParseIniFile(lines);
  std::unordered_set<std::u16string> seen;
  std::vector<StoredFile::Section> kept;
  for (size_t i = 0; i < file.sections.size(); ++i) {
    StoredFile::Section& section = file.sections[i];
    const size_t line = i < headerLines.size() ? headerLines[i] : 0;
    if (HoldsRaw(section.name, true)) {
      const std::optional<std::u16string> escaped = IniStoredSection(IniReadName(section.name));
      if (!escaped) {
        note(line, "a section name the INI store cannot hold; dropped");
        continue;
      }
      note(line, "a section name the INI store writes escaped; kept as [" + Shown(*escaped) + "]");
      section.name = *escaped;
    }
    if (!seen.insert(Folded(section.name)).second) {
      note(line, "a later copy of section [" + Shown(section.name) + "]; dropped, as the INI store reads the first");
      continue;
    }
    std::erase_if(section.entries, [&](StoredFile::Entry& entry) {
      if (!HoldsRaw(entry.key, false)) return false;
      const std::optional<std::u16string> escaped = IniStoredKey(IniReadName(entry.key));
      if (!escaped) {
        note(line, "a key in [" + Shown(section.name) + "] the INI store cannot hold; dropped");
        return true;
      }
      note(line, "a key in [" + Shown(section.name) + "] the INI store writes escaped; kept as " + Shown(*escaped));
      entry.key = *escaped;
      return false;
    });
    kept.push_back(std::move(section));
  }
  file.sections = std::move(kept);
  return file;
}

}  // namespace

IniFolder ReadIniFolder(const std::filesystem::path& folder, const ImportLimits& limits) {
  IniFolder read;
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path path = folder / kFileNames[i];
    if (std::optional<std::string> bytes = ReadRegularFile(path, limits.fileBytes))
      read.files[i] = ReadForImport(path, std::move(*bytes), limits, read.notes);
  }
  // Most likely a mistyped folder: importing it would empty the database.
  if (!read.files[0] && !read.files[1])
    throw std::runtime_error(folder.string() + " holds neither RA2ZOV.ini nor Vellum.ini");
  return read;
}

void ImportIni(DatabaseSettingsStore& store, const std::filesystem::path& folder) {
  store.ReplaceAll(ReadIniFolder(folder).files);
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
