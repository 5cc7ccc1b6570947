// The few things the library needs from the operating system, behind one small layer per platform.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zr2::platform {

// ANSI code page conversions (CP932 where the system has none). Characters the code page cannot
// hold become its substitute character.
std::u16string AnsiToText(std::string_view bytes);
std::string TextToAnsi(std::u16string_view text);
// The same conversions for many texts in a row, without setting the conversion up for each one.
class AnsiCodec {
 public:
  AnsiCodec();
  ~AnsiCodec();
  AnsiCodec(const AnsiCodec&) = delete;
  AnsiCodec& operator=(const AnsiCodec&) = delete;

  std::u16string Decode(std::string_view bytes);
  std::string Encode(std::u16string_view text);
  bool Represents(std::u16string_view text) { return Decode(Encode(text)) == text; }

 private:
  void* converter_ = nullptr;  // the platform's converter, where it keeps one
};

// UTF-8 to UTF-16; nothing when the bytes are not well-formed UTF-8.
std::optional<std::u16string> Utf8ToText(std::string_view bytes);
// UTF-16 to UTF-8, a half of a surrogate pair standing alone as U+FFFD.
std::string TextToUtf8(std::u16string_view text);

// Whether the byte starts a two-byte character of the ANSI code page.
bool IsAnsiLeadByte(unsigned char byte);
// Whether the text survives a round trip through the ANSI code page unchanged.
bool IsAnsiRepresentable(std::u16string_view text);

// The locale's upper-casing and case-insensitive equality (all letters, not only ASCII).
std::u16string LocaleUpperCase(std::u16string_view text);
bool LocaleEqualsNoCase(std::u16string_view a, std::u16string_view b);
// Appends a form of the text that is equal for two texts exactly when LocaleEqualsNoCase is true,
// so that names can be hashed.
void AppendLocaleCaseKey(std::u16string_view text, std::u16string& out);
// The same for a text known to be ASCII, given as its bytes.
void AppendAsciiCaseKey(std::string_view ascii, std::u16string& out);

// Milliseconds since the system started, wrapping at 32 bits.
std::uint32_t TickCount();

// Writes a line where a developer looks for the library's complaints: standard error, or on Windows
// the debugger's output.
void Log(std::string_view line);

// The folder of the file that holds this code (the loaded library, or a program linking it).
std::filesystem::path ModuleFolder();

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// What tells one version of a file from another without reading it: the volume and file number,
// the size and the modification and change times at the finest resolution the system keeps.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);
// Now, on the clock and in the unit of FileIdentity's times.
std::int64_t FileClockNow();
// How far apart two file times must be for the second to be sure to differ from the first.
extern const std::int64_t kFileClockTick;
// The content and the identity of the very file that was read.
struct FileVersion {
  std::string content;
  FileIdentity identity;
};
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& path);

// An exclusive lock between processes, held while the object lives. Taken on a file of its own
// (created when missing), since the files it guards are replaced by rename while it is held.
class FileLock {
 public:
  // Waits at most timeoutMs for the lock; an object that Held() says false holds nothing.
  FileLock(const std::filesystem::path& lockFile, int timeoutMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return held_; }

 private:
  std::intptr_t handle_ = -1;
  bool held_ = false;
};
// Replaces the file's content at once: a reader sees the old file or the new one, never a torn one.
bool ReplaceFile(const std::filesystem::path& path, std::string_view content);

// A library loaded while the object lives, for its entry "Command" (six UTF-16 texts and an ANSI
// answer buffer).
class CommandLibrary {
 public:
  explicit CommandLibrary(const std::filesystem::path& path);
  ~CommandLibrary();
  CommandLibrary(const CommandLibrary&) = delete;
  CommandLibrary& operator=(const CommandLibrary&) = delete;

  // False when the library could not be loaded or has no such entry.
  bool Call(const char16_t* const args[6], char* answer) const;

 private:
  void* handle_ = nullptr;
  void* command_ = nullptr;
};

// The file name of the host's own library in the library folder.
extern const char* const kHostLibraryName;

}  // namespace zr2::platform
