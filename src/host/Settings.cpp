#include "host/Settings.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "host/EntryFrame.h"
#include "host/SettingsDocument.h"
#include "platform/Platform.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

constexpr size_t kValueCapacity = 511;

// Built once per library folder: joining paths costs more than a whole settings lookup.
const std::filesystem::path& PathOf(SettingsFile file) {
  thread_local std::filesystem::path folder;
  thread_local std::filesystem::path paths[2];
  if (paths[0].empty() || folder.native() != LibraryFolder().native()) {
    folder = LibraryFolder();
    paths[0] = folder / "RA2ZOV.ini";
    paths[1] = folder / "Vellum.ini";
  }
  return paths[file == SettingsFile::Library ? 0 : 1];
}

// Which characters of a stored name or value must be escaped. Position matters for blanks,
// the leading "[" of a key and quotes around a value.
enum class Part { Section, Key, Value };

bool NeedsEscape(Part part, std::u16string_view text, size_t i) {
  const char16_t c = text[i];
  const bool atEnd = i == 0 || i + 1 == text.size();
  if (c == u'%' || c < u' ' || c == 0x7F) return true;
  if (c == u' ' && atEnd) return true;
  switch (part) {
    case Part::Section: return c == u']' || c == u'[';
    case Part::Key: return c == u'=' || (c == u'[' && i == 0);
    case Part::Value:
      return c == u'"' && i == 0 && text.size() >= 2 && text.back() == u'"';
  }
  return false;
}

std::u16string Escape(Part part, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (NeedsEscape(part, text, i)) {
      out += u'%';
      out += kHex[(text[i] >> 4) & 0xF];
      out += kHex[text[i] & 0xF];
    } else {
      out += text[i];
    }
  }
  return out;
}

int HexDigit(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Only the escapes that Escape produces are undone, so other "%" texts read as they stand.
std::u16string Unescape(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      const char16_t c = static_cast<char16_t>(high * 16 + low);
      if (high >= 0 && low >= 0 && (c < u' ' || c == 0x7F || c == u' ' || c == u'%' || c == u'=' ||
                                    c == u'[' || c == u']' || c == u'"')) {
        out += c;
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A name that the code page cannot hold would be stored as another name: such names are never stored.
std::optional<std::u16string> StoredName(Part part, std::u16string_view name) {
  if (name.empty() || (!IsAsciiText(name) && !platform::IsAnsiRepresentable(name))) return std::nullopt;
  return Escape(part, name);
}

// The parsed files, kept while they are unchanged. A version is known unchanged when its volume,
// file number, size and modification and change times are the same. What that cannot see is a
// rewrite in place to the same size within one tick of the file clock, so a version whose
// modification time was that close to the moment it was read is not kept for the next call. What
// remains unseen: a same-size rewrite whose times were set back to the old ones (a clock set
// backwards within that window).
class DocumentCache {
 public:
  std::shared_ptr<const SettingsDocument> Load(const std::filesystem::path& path) {
    const std::optional<platform::FileIdentity> identity = platform::IdentifyFile(path);
    if (!identity) return Empty();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Cached* kept = Find(path);
      if (kept != nullptr && kept->settled && kept->identity == *identity) return kept->document;
    }
    std::optional<platform::FileVersion> version = platform::ReadFileVersion(path);
    // Gone between the look and the read: as if there were no file.
    if (!version) return Empty();
    const platform::FileIdentity readIdentity = version->identity;
    // A file read again only because it changed a moment ago (often by this library's own write)
    // is parsed again only when its bytes differ.
    auto document = Parsed(path, std::move(version->content));
    Keep(path, readIdentity, document);
    return document;
  }

  // The kept document of the file when it holds exactly these bytes (a parse depends on nothing
  // else), or else a new parse of them.
  std::shared_ptr<const SettingsDocument> Parsed(const std::filesystem::path& path, std::string bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Cached* kept = Find(path);
      if (kept != nullptr && kept->document->Bytes() == bytes) return kept->document;
    }
    return std::make_shared<const SettingsDocument>(std::move(bytes));
  }

  void Keep(const std::filesystem::path& path, const platform::FileIdentity& identity,
            std::shared_ptr<const SettingsDocument> document) {
    const bool settled = platform::FileClockNow() - identity.modified > platform::kFileClockTick;
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(entries_, [&](const Cached& cached) { return cached.path.native() == path.native(); });
    // Tests and tools switch library folders; a few files are all one process reads.
    if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
    entries_.push_back({path, identity, settled, std::move(document)});
  }

  static std::shared_ptr<const SettingsDocument> Empty() {
    static const auto empty = std::make_shared<const SettingsDocument>();
    return empty;
  }

 private:
  static constexpr size_t kCapacity = 8;
  struct Cached {
    std::filesystem::path path;
    platform::FileIdentity identity;
    bool settled;
    std::shared_ptr<const SettingsDocument> document;
  };
  const Cached* Find(const std::filesystem::path& path) const {
    for (const Cached& cached : entries_)
      if (cached.path.native() == path.native()) return &cached;
    return nullptr;
  }
  std::mutex mutex_;
  std::vector<Cached> entries_;
};

DocumentCache& Cache() {
  static DocumentCache cache;
  return cache;
}

thread_local SettingsCall* activeCall = nullptr;

// How long a change waits for another process's change to finish.
constexpr int kLockTimeoutMs = 2000;

// Reads the file under the lock, makes the change and replaces the file. change returns the new
// bytes, or nullopt when it cannot be made.
bool ModifyFile(SettingsFile file, const std::function<std::optional<std::string>(const SettingsDocument&)>& change) {
  const std::filesystem::path path = PathOf(file);
  platform::FileLock lock(std::filesystem::path(path).concat(".lock"), kLockTimeoutMs);
  if (!lock.Held()) return false;
  std::string bytes;
  if (std::optional<platform::FileVersion> version = platform::ReadFileVersion(path)) {
    bytes = std::move(version->content);
  } else if (platform::IdentifyFile(path)) {
    return false;  // there but unreadable: writing would lose it
  }
  const std::shared_ptr<const SettingsDocument> current = Cache().Parsed(path, std::move(bytes));
  std::optional<std::string> changed = change(*current);
  if (!changed) return false;
  // A change that leaves every byte as it was writes nothing and parses nothing.
  if (*changed == current->Bytes()) {
    SettingsCall::Written(file, current);
    return true;
  }
  auto written = std::make_shared<const SettingsDocument>(std::move(*changed));
  if (!platform::ReplaceFile(path, written->Bytes())) return false;
  if (const std::optional<platform::FileIdentity> identity = platform::IdentifyFile(path))
    Cache().Keep(path, *identity, written);
  SettingsCall::Written(file, std::move(written));
  return true;
}

std::u16string DecodeValue(std::string_view raw) {
  std::u16string value = platform::AnsiToText(raw);
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
  value = Unescape(value);
  if (const size_t nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
  if (value.size() > kValueCapacity) value.resize(kValueCapacity);
  return value;
}

std::u16string IntegerText(std::int64_t value) {
  const std::string digits = std::to_string(ClampToInt32(value));
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

SettingsCall::SettingsCall() : outer_(activeCall) { activeCall = this; }

SettingsCall::~SettingsCall() { activeCall = outer_; }

SettingsCall* SettingsCall::Outermost() {
  SettingsCall* call = activeCall;
  while (call != nullptr && call->outer_ != nullptr) call = call->outer_;
  return call;
}

std::shared_ptr<const SettingsDocument> SettingsCall::Document(SettingsFile file) {
  SettingsCall* call = Outermost();
  if (call == nullptr) return Cache().Load(PathOf(file));
  std::shared_ptr<const SettingsDocument>& held = call->documents_[static_cast<int>(file)];
  if (!held) held = Cache().Load(PathOf(file));
  return held;
}

void SettingsCall::Written(SettingsFile file, std::shared_ptr<const SettingsDocument> document) {
  SettingsCall* call = Outermost();
  if (call != nullptr) call->documents_[static_cast<int>(file)] = std::move(document);
}

std::optional<std::u16string> ReadSettingValue(SettingsFile file, std::u16string_view section, std::u16string_view key) {
  const auto storedSection = StoredName(Part::Section, section);
  const auto storedKey = StoredName(Part::Key, key);
  if (!storedSection || !storedKey) return std::nullopt;
  const std::shared_ptr<const SettingsDocument> document = SettingsCall::Document(file);
  const std::optional<std::string_view> raw = document->RawValue(*storedSection, *storedKey);
  if (!raw) return std::nullopt;
  return DecodeValue(*raw);
}

std::u16string ReadSetting(SettingsFile file, std::u16string_view section, std::u16string_view key,
                           std::u16string_view fallback) {
  std::optional<std::u16string> value = ReadSettingValue(file, section, key);
  return value ? std::move(*value) : std::u16string(fallback);
}

std::int32_t ReadIntSetting(SettingsFile file, std::u16string_view section, std::u16string_view key,
                            std::int32_t fallback) {
  const std::optional<std::u16string> value = ReadSettingValue(file, section, key);
  if (!value || value->empty()) return fallback;
  return ReadLeadingInteger(*value);
}

SettingsChange& SettingsChange::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  steps_.push_back({Kind::Set, std::u16string(section), std::u16string(key), std::u16string(value)});
  return *this;
}

SettingsChange& SettingsChange::SetInt(std::u16string_view section, std::u16string_view key, std::int64_t value) {
  return Set(section, key, IntegerText(value));
}

SettingsChange& SettingsChange::Remove(std::u16string_view section, std::u16string_view key) {
  steps_.push_back({Kind::Remove, std::u16string(section), std::u16string(key), {}});
  return *this;
}

SettingsChange& SettingsChange::RemoveSection(std::u16string_view section) {
  steps_.push_back({Kind::RemoveSection, std::u16string(section), {}, {}});
  return *this;
}

std::optional<std::string> SettingsChange::ApplyTo(const SettingsDocument& document) const {
  // Each step but the last works on the file as the steps before it left it.
  std::optional<SettingsDocument> changed;
  std::optional<std::string> last;
  for (const Step& step : steps_) {
    if (last) changed.emplace(std::move(*std::exchange(last, std::nullopt)));
    const SettingsDocument& now = changed ? *changed : document;
    const auto storedSection = StoredName(Part::Section, step.section);
    if (!storedSection) return std::nullopt;
    std::optional<std::string> bytes;
    if (step.kind == Kind::RemoveSection) {
      bytes = now.WithoutSection(*storedSection);
    } else {
      const auto storedKey = StoredName(Part::Key, step.key);
      if (!storedKey) return std::nullopt;
      bytes = step.kind == Kind::Set ? now.WithValue(*storedSection, *storedKey, platform::TextToAnsi(Escape(Part::Value, step.value)))
                                     : now.WithoutKey(*storedSection, *storedKey);
    }
    if (bytes) last = std::move(bytes);
  }
  if (last) return last;
  return changed ? changed->Bytes() : document.Bytes();
}

bool ApplySettings(SettingsFile file, const SettingsChange& change) {
  return ModifyFile(file, [&](const SettingsDocument& current) { return change.ApplyTo(current); });
}

bool WriteSetting(SettingsFile file, std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  return ApplySettings(file, SettingsChange().Set(section, key, value));
}

bool WriteIntSetting(SettingsFile file, std::u16string_view section, std::u16string_view key, std::int64_t value) {
  return ApplySettings(file, SettingsChange().SetInt(section, key, value));
}

bool DeleteSetting(SettingsFile file, std::u16string_view section, std::u16string_view key) {
  return ApplySettings(file, SettingsChange().Remove(section, key));
}

bool DeleteSection(SettingsFile file, std::u16string_view section) {
  return ApplySettings(file, SettingsChange().RemoveSection(section));
}

bool IsChannelSection(std::u16string_view channel) {
  static constexpr std::u16string_view kOwnSections[] = {u"CharactersName", u"GameMode", u"DefaultCounters"};
  if (channel.empty()) return false;
  // Most channels start with "#"; no name of the files' own does, whatever the case rules.
  if (channel.front() == u'#') return true;
  return std::none_of(std::begin(kOwnSections), std::end(kOwnSections), [&](std::u16string_view own) {
    return platform::LocaleEqualsNoCase(channel, own);
  });
}

std::u16string ReadModeText(std::u16string_view channel) {
  if (!IsChannelSection(channel)) return {};
  return BlankLineBreaks(ReadSetting(SettingsFile::Library, channel, u"Mode", u""));
}

bool WriteModeText(std::u16string_view channel, std::u16string_view text) {
  if (!IsChannelSection(channel)) return false;
  // Nothing longer than a read returns is worth keeping.
  return WriteSetting(SettingsFile::Library, channel, u"Mode", AsciiUpperCase(text.substr(0, kValueCapacity)));
}

bool BotEnabled(std::u16string_view channel) {
  return !IsChannelSection(channel) || ReadIntSetting(SettingsFile::Library, channel, u"UnExecutable", 0) == 0;
}

bool SetBotEnabled(std::u16string_view channel, bool on) {
  if (!IsChannelSection(channel)) return false;
  if (on) return DeleteSetting(SettingsFile::Library, channel, u"UnExecutable");
  return WriteIntSetting(SettingsFile::Library, channel, u"UnExecutable", 1);
}

std::u16string CharacterKey(std::u16string_view text) {
  std::u16string key = platform::LocaleUpperCase(text);
  std::erase_if(key, [](char16_t c) { return IsDigit(c) || c == u'_'; });
  return key;
}

std::u16string CharacterName(std::u16string_view nick) {
  return BlankLineBreaks(ReadSetting(SettingsFile::Host, u"CharactersName", CharacterKey(nick), nick));
}

std::optional<std::int32_t> ReadCounter(std::u16string_view channel, std::u16string_view name) {
  if (!IsChannelSection(channel)) return std::nullopt;
  const std::optional<std::u16string> text = ReadSettingValue(SettingsFile::Host, channel, CharacterKey(name));
  if (!text) return std::nullopt;
  return ReadPlainInteger(*text);
}

std::int32_t CounterOrZero(std::u16string_view channel, std::u16string_view name) {
  if (!IsChannelSection(channel)) return 0;
  return ReadIntSetting(SettingsFile::Host, channel, CharacterKey(name), 0);
}

bool WriteCounter(std::u16string_view channel, std::u16string_view name, std::int64_t value) {
  if (!IsChannelSection(channel)) return false;
  return WriteIntSetting(SettingsFile::Host, channel, CharacterKey(name), value);
}

std::optional<std::int32_t> UpdateCounter(std::u16string_view channel, std::u16string_view name,
                                          const std::function<std::int64_t(std::int32_t)>& next) {
  if (!IsChannelSection(channel)) return std::nullopt;
  const std::u16string key = CharacterKey(name);
  const auto storedSection = StoredName(Part::Section, channel);
  const auto storedKey = StoredName(Part::Key, key);
  if (!storedSection || !storedKey) return std::nullopt;
  std::int32_t old = 0;
  const bool written = ModifyFile(SettingsFile::Host, [&](const SettingsDocument& current) -> std::optional<std::string> {
    const std::optional<std::string_view> raw = current.RawValue(*storedSection, *storedKey);
    const std::u16string text = raw ? DecodeValue(*raw) : std::u16string();
    old = text.empty() ? 0 : ReadLeadingInteger(text);
    return SettingsChange().SetInt(channel, key, next(old)).ApplyTo(current);
  });
  if (!written) return std::nullopt;
  return old;
}

std::optional<std::int32_t> AddToCounter(std::u16string_view channel, std::u16string_view name, std::int64_t delta) {
  return UpdateCounter(channel, name, [delta](std::int32_t old) { return old + delta; });
}

bool ClearCounters(std::u16string_view channel) {
  return IsChannelSection(channel) && DeleteSection(SettingsFile::Host, channel);
}

}  // namespace zr2
