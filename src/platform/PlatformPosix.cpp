// POSIX layer: ICU for the code page and the locale, dladdr/dlopen, CLOCK_BOOTTIME, rename(2).
#include "platform/Platform.h"
#include "platform/Pool.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <type_traits>
#include <memory>

namespace zr2::platform {
namespace {

// ICU's table for the code page swaps three control characters that the system's does not:
// byte 0x1A becomes U+001C, 0x1C becomes U+007F and 0x7F becomes U+001A. Put them back.
char16_t FromIcuControl(char16_t c) {
  switch (c) {
    case 0x1C: return 0x1A;
    case 0x7F: return 0x1C;
    case 0x1A: return 0x7F;
    default: return c;
  }
}

char16_t ToIcuControl(char16_t c) {
  switch (c) {
    case 0x1A: return 0x1C;
    case 0x1C: return 0x7F;
    case 0x7F: return 0x1A;
    default: return c;
  }
}

UConverter* OpenConverter(void*& slot) {
  if (slot == nullptr) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-31j", &error);
    if (U_FAILURE(error)) return nullptr;
    ucnv_setSubstChars(converter, "?", 1, &error);
    slot = converter;
  }
  auto* converter = static_cast<UConverter*>(slot);
  ucnv_reset(converter);
  return converter;
}

template <class Text>
bool IsAscii(const Text& text) {
  for (auto c : text)
    if (static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(c)>>(c)) >= 0x80) return false;
  return true;
}

}  // namespace

const char* const kHostLibraryName = "Vellum.so";

// ASCII is the same in the code page, so it needs no converter; one is opened at the first other text.
AnsiCodec::AnsiCodec() = default;

AnsiCodec::~AnsiCodec() { ucnv_close(static_cast<UConverter*>(converter_)); }

std::u16string AnsiCodec::Decode(std::string_view bytes) {
  if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  UConverter* converter = OpenConverter(converter_);
  if (converter == nullptr) return {};
  std::u16string text(bytes.size() + 1, u'\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &error);
  if (U_FAILURE(error)) return {};
  text.resize(length);
  for (char16_t& c : text) c = FromIcuControl(c);
  return text;
}

std::string AnsiCodec::Encode(std::u16string_view text) {
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  UConverter* converter = OpenConverter(converter_);
  if (converter == nullptr) return {};
  std::u16string icuText(text);
  for (char16_t& c : icuText) c = ToIcuControl(c);
  std::string bytes(text.size() * 2 + 1, '\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()), icuText.data(),
                                         static_cast<int32_t>(icuText.size()), &error);
  if (U_FAILURE(error)) return {};
  bytes.resize(length);
  return bytes;
}

namespace {

// Opening a converter costs more than most conversions, so a few are kept for any thread to take:
// a converter carries nothing from one conversion to the next (it is reset before each).
class CodecPool {
 public:
  template <class Work>
  auto With(Work work) {
    const size_t slot = Pool<AnsiCodec>::ThreadSlot();
    std::unique_ptr<AnsiCodec> codec = idle_.Take(slot);
    if (!codec) codec = std::make_unique<AnsiCodec>();
    auto result = work(*codec);
    idle_.Give(std::move(codec), slot);
    return result;
  }

 private:
  Pool<AnsiCodec> idle_;
};

CodecPool& Codecs() {
  static CodecPool pool;
  return pool;
}

}  // namespace

std::u16string AnsiToText(std::string_view bytes) {
  if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  return Codecs().With([&](AnsiCodec& codec) { return codec.Decode(bytes); });
}

std::string TextToAnsi(std::u16string_view text) {
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  return Codecs().With([&](AnsiCodec& codec) { return codec.Encode(text); });
}

bool IsAnsiLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsAnsiRepresentable(std::u16string_view text) {
  if (IsAscii(text)) return true;
  return Codecs().With([&](AnsiCodec& codec) { return codec.Represents(text); });
}

std::u16string LocaleUpperCase(std::u16string_view text) {
  if (text.empty()) return {};
  // The root locale upper-cases ASCII as ASCII: most nicks and keys need no ICU.
  if (IsAscii(text)) {
    std::u16string upper(text);
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return upper;
  }
  std::u16string upper(text.size() * 3, u'\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), text.data(),
                                      static_cast<int32_t>(text.size()), "", &error);
  if (U_FAILURE(error)) return std::u16string(text);
  upper.resize(length);
  return upper;
}

bool LocaleEqualsNoCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode error = U_ZERO_ERROR;
  const int32_t order = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                         static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &error);
  return U_SUCCESS(error) && order == 0;
}

// ICU's default case folding is what u_strCaseCompare compares; for ASCII it is lower case.
template <class Char>
void AppendAsciiLowerCase(std::basic_string_view<Char> text, std::u16string& out) {
  const size_t start = out.size();
  out.resize(start + text.size());
  char16_t* to = out.data() + start;
  for (const Char c : text) *to++ = c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : static_cast<char16_t>(c);
}

void AppendAsciiCaseKey(std::string_view ascii, std::u16string& out) { AppendAsciiLowerCase(ascii, out); }

void AppendLocaleCaseKey(std::u16string_view text, std::u16string& out) {
  if (IsAscii(text)) {
    AppendAsciiLowerCase(text, out);
    return;
  }
  const size_t start = out.size();
  out.resize(start + text.size() * 3 + 1);
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = u_strFoldCase(out.data() + start, static_cast<int32_t>(out.size() - start), text.data(),
                                       static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &error);
  if (U_FAILURE(error)) {
    out.resize(start);
    out += text;
    return;
  }
  out.resize(start + static_cast<size_t>(length));
}

std::uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000;
  return static_cast<std::uint32_t>(ms);
}

std::filesystem::path ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  std::filesystem::path file = std::filesystem::absolute(info.dli_fname, error);
  if (error) file = info.dli_fname;
  return file.parent_path();
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::string content;
  if (fstat(fd, &status) == 0 && status.st_size > 0) content.reserve(static_cast<size_t>(status.st_size));
  char buffer[16384];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

namespace {
FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(status.st_dev);
  identity.file = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::uint64_t>(status.st_size);
  identity.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  identity.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  return identity;
}
}  // namespace

std::optional<std::u16string> Utf8ToText(std::string_view bytes) {
  if (bytes.size() > INT32_MAX / 2) return std::nullopt;
  std::u16string out(bytes.size(), u'\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, bytes.data(),
                static_cast<int32_t>(bytes.size()), &error);
  if (U_FAILURE(error)) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string TextToUtf8(std::u16string_view text) {
  if (text.size() > INT32_MAX / 3) return {};
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(text.data()),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return IdentityOf(status);
}

// File times come from the kernel's coarse clock, which moves once per scheduler tick (at most 10 ms
// apart); 50 ms leaves room for slower clocks and file systems.
const std::int64_t kFileClockTick = 50'000'000;

std::int64_t FileClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  FileVersion version;
  version.identity = IdentityOf(status);
  version.content.resize(static_cast<size_t>(status.st_size));
  size_t filled = 0;
  while (true) {
    if (filled == version.content.size()) version.content.resize(filled + 16384);
    const ssize_t n = read(fd, version.content.data() + filled, version.content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  version.content.resize(filled);
  close(fd);
  return version;
}

FileLock::FileLock(const std::filesystem::path& lockFile, int timeoutMs) {
  const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  handle_ = fd;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Short pauses: a writer that takes the lock again and again must leave a gap that is found.
  auto pause = std::chrono::microseconds(20);
  while (true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(500));
  }
}

FileLock::~FileLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // closing releases the lock
}

bool ReplaceFile(const std::filesystem::path& path, std::string_view content) {
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool complete = written == content.size() && fsync(fd) == 0;
  // Keep the usual permissions of a settings file rather than mkstemp's 0600.
  fchmod(fd, 0644);
  close(fd);
  if (!complete || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

CommandLibrary::CommandLibrary(const std::filesystem::path& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) command_ = dlsym(handle_, "Command");
}

CommandLibrary::~CommandLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void Log(std::string_view line) {
  std::string text(line);
  text += '\n';
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

bool CommandLibrary::Call(const char16_t* const args[6], char* answer) const {
  if (command_ == nullptr) return false;
  using Command = void (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                           const char16_t*, const char16_t*, char*);
  reinterpret_cast<Command>(command_)(args[0], args[1], args[2], args[3], args[4], args[5], answer);
  return true;
}

}  // namespace zr2::platform
