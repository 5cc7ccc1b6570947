#include "host/IniSettingsStore.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/SettingsDocument.h"
#include "platform/Platform.h"
#include "text/TextConversion.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

constexpr size_t kValueCapacity = 511;

// How long a change waits for another process's change to finish.
constexpr int kLockTimeoutMs = 2000;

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

// What a read returns for a value as the file holds it, decoded from the code page.
std::u16string ReadValue(std::u16string value) {
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
  value = Unescape(value);
  if (const size_t nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
  if (value.size() > kValueCapacity) value.resize(kValueCapacity);
  return value;
}

std::u16string DecodeValue(std::string_view raw) { return ReadValue(platform::AnsiToText(raw)); }

using Documents = std::array<std::shared_ptr<const SettingsDocument>, 2>;

std::optional<std::u16string> ValueIn(const SettingsDocument& document, std::u16string_view section,
                                      std::u16string_view key) {
  const auto storedSection = StoredName(Part::Section, section);
  const auto storedKey = StoredName(Part::Key, key);
  if (!storedSection || !storedKey) return std::nullopt;
  const std::optional<std::string_view> raw = document.RawValue(*storedSection, *storedKey);
  if (!raw) return std::nullopt;
  return DecodeValue(*raw);
}

// The bytes of one file with the steps for it made; nullopt when a name cannot be stored.
std::optional<std::string> ApplySteps(const SettingsDocument& document, SettingsFile file,
                                      const std::vector<SettingsChange::Step>& steps) {
  // Each step but the last works on the file as the steps before it left it.
  std::optional<SettingsDocument> changed;
  std::optional<std::string> last;
  for (const SettingsChange::Step& step : steps) {
    if (step.file != file) continue;
    if (last) changed.emplace(std::move(*std::exchange(last, std::nullopt)));
    const SettingsDocument& now = changed ? *changed : document;
    const auto storedSection = StoredName(Part::Section, step.section);
    if (!storedSection) return std::nullopt;
    std::optional<std::string> bytes;
    if (step.kind == SettingsChange::Kind::RemoveSection) {
      bytes = now.WithoutSection(*storedSection);
    } else {
      const auto storedKey = StoredName(Part::Key, step.key);
      if (!storedKey) return std::nullopt;
      bytes = step.kind == SettingsChange::Kind::Set
                  ? now.WithValue(*storedSection, *storedKey, platform::TextToAnsi(Escape(Part::Value, step.value)))
                  : now.WithoutKey(*storedSection, *storedKey);
    }
    if (bytes) last = std::move(bytes);
  }
  if (last) return last;
  return changed ? changed->Bytes() : document.Bytes();
}

}  // namespace

std::optional<std::u16string> IniStoredSection(std::u16string_view name) { return StoredName(Part::Section, name); }
std::optional<std::u16string> IniStoredKey(std::u16string_view name) { return StoredName(Part::Key, name); }

std::u16string IniStoredValue(std::u16string_view value) {
  std::string bytes = platform::TextToAnsi(Escape(Part::Value, value));
  // A code page's best-fit mapping may make a blank of a character at either end; a reader of the
  // file skips it.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!bytes.empty() && blank(bytes.back())) bytes.pop_back();
  size_t first = 0;
  while (first < bytes.size() && blank(bytes[first])) ++first;
  return platform::AnsiToText(std::string_view(bytes).substr(first));
}

std::u16string IniReadValue(std::u16string_view stored) { return ReadValue(std::u16string(stored)); }
std::u16string IniReadName(std::u16string_view stored) { return Unescape(stored); }

// A file as one call read it: its parsed form, the identity it had then, and whether that identity
// is enough to know the file unchanged at a later call. A version is known unchanged when its volume,
// file number, size and modification and change times are the same. What that cannot see is a
// rewrite in place to the same size within one tick of the file clock, so a version whose
// modification time was that close to the moment it was read is not settled: the next call reads the
// file again. What remains unseen: a same-size rewrite whose times were set back to the old ones (a
// clock set backwards within that window).
struct KnownVersion {
  std::shared_ptr<const SettingsDocument> document;
  platform::FileIdentity identity;
  bool settled = false;
};

// No file: an empty document that every call shares without counting its users.
const std::shared_ptr<const SettingsDocument>& EmptyDocument() {
  static const SettingsDocument empty;
  static const std::shared_ptr<const SettingsDocument> shared(std::shared_ptr<const void>(), &empty);
  return shared;
}

// The parsed files of a store, kept while they are unchanged, for every call.
class DocumentCache {
 public:
  // The version of file (0 or 1) that has this identity: the kept one, or the file read and parsed.
  KnownVersion Load(int file, const std::filesystem::path& path, const platform::FileIdentity& identity) {
    {
      // Calls side by side look here at once and never wait for each other.
      std::shared_lock lock(mutex_);
      const KnownVersion& kept = kept_[file];
      if (kept.document && kept.settled && kept.identity == identity) return kept;
    }
    std::optional<platform::FileVersion> version = platform::ReadFileVersion(path);
    // Gone between the look and the read: as if there were no file.
    if (!version) return {EmptyDocument(), {}, false};
    const platform::FileIdentity readIdentity = version->identity;
    // A file read again only because it changed a moment ago (often by this library's own write)
    // is parsed again only when its bytes differ.
    return Keep(file, readIdentity, Parsed(file, std::move(version->content)));
  }

  // The kept document of the file when it holds exactly these bytes (a parse depends on nothing
  // else), or else a new parse of them.
  std::shared_ptr<const SettingsDocument> Parsed(int file, std::string bytes) {
    {
      std::shared_lock lock(mutex_);
      const KnownVersion& kept = kept_[file];
      if (kept.document && kept.document->Bytes() == bytes) return kept.document;
    }
    return std::make_shared<const SettingsDocument>(std::move(bytes));
  }

  KnownVersion Keep(int file, const platform::FileIdentity& identity, std::shared_ptr<const SettingsDocument> document) {
    const bool settled = platform::FileClockNow() - identity.modified > platform::kFileClockTick;
    KnownVersion known{std::move(document), identity, settled};
    std::unique_lock lock(mutex_);
    kept_[file] = known;
    return known;
  }

 private:
  std::shared_mutex mutex_;
  KnownVersion kept_[2];
};

// What a view read last, for the next view to check first: a call whose files have not changed
// since then reads them without touching anything another call touches.
// The last answers read from one document: a call asks for the same few names as the calls before
// it on the same channel (its mode, the bot switch, the speaker's name). Holding the document keeps
// the answers tied to it: another document starts them afresh.
class RecentAnswers {
 public:
  const std::optional<std::u16string>* Find(const std::shared_ptr<const SettingsDocument>& document,
                                            std::u16string_view section, std::u16string_view key) {
    if (document_ != document) {
      document_ = document;
      count_ = next_ = 0;
    }
    for (size_t i = 0; i < count_; ++i)
      if (answers_[i].section == section && answers_[i].key == key) return &answers_[i].value;
    return nullptr;
  }
  void Keep(std::u16string_view section, std::u16string_view key, const std::optional<std::u16string>& value) {
    Answer& answer = answers_[next_];
    answer.section = section;
    answer.key = key;
    answer.value = value;
    next_ = (next_ + 1) % answers_.size();
    count_ = std::max(count_, next_ == 0 ? answers_.size() : next_);
  }

 private:
  struct Answer {
    std::u16string section, key;
    std::optional<std::u16string> value;
  };
  std::shared_ptr<const SettingsDocument> document_;
  std::array<Answer, 8> answers_;
  size_t count_ = 0, next_ = 0;
};

struct RecentVersions {
  KnownVersion files[2];
  RecentAnswers answers[2];
};

// Reads documents that a view or a change holds.
class DocumentReader final : public SettingsReader {
 public:
  explicit DocumentReader(const Documents& documents) : documents_(documents) {}
  std::optional<std::u16string> Value(SettingsFile file, std::u16string_view section,
                                      std::u16string_view key) const override {
    return ValueIn(*documents_[file == SettingsFile::Library ? 0 : 1], section, key);
  }

 private:
  const Documents& documents_;
};

class IniSettingsView final : public SettingsView {
 public:
  explicit IniSettingsView(IniSettingsStore& store)
      : store_(store), slot_(platform::Pool<RecentVersions>::ThreadSlot()), recent_(store.recent_->Take(slot_)) {
    if (!recent_) recent_ = std::make_unique<RecentVersions>();
  }
  ~IniSettingsView() override { store_.recent_->Give(std::move(recent_), slot_); }
  IniSettingsView(const IniSettingsView&) = delete;
  IniSettingsView& operator=(const IniSettingsView&) = delete;

  std::optional<std::u16string> Value(SettingsFile file, std::u16string_view section,
                                      std::u16string_view key) const override {
    const int i = IniSettingsStore::Index(file);
    const std::shared_ptr<const SettingsDocument>& document = Document(i);
    RecentAnswers& recent = recent_->answers[i];
    if (const std::optional<std::u16string>* known = recent.Find(document, section, key)) return *known;
    std::optional<std::u16string> value = ValueIn(*document, section, key);
    recent.Keep(section, key, value);
    return value;
  }

  bool Apply(std::initializer_list<SettingsFile> files, const SettingsPlan& plan) override {
    bool held[2] = {false, false};
    for (const SettingsFile file : files) held[IniSettingsStore::Index(file)] = true;
    // Always in the same order, so that two changes of both files never wait for each other.
    std::optional<platform::FileLock> locks[2];
    for (int i = 0; i < 2; ++i) {
      if (!held[i]) continue;
      locks[i].emplace(store_.lockPaths_[i], kLockTimeoutMs);
      if (!locks[i]->Held()) return Failed();
    }
    // The files as they are now; a file not held reads as this view sees it.
    Documents current;
    bool existed[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      if (!held[i]) {
        current[i] = Document(i);
        continue;
      }
      std::string bytes;
      if (std::optional<platform::FileVersion> version = platform::ReadFileVersion(store_.paths_[i])) {
        bytes = std::move(version->content);
        existed[i] = true;
      } else if (platform::IdentifyFile(store_.paths_[i])) {
        return Failed();  // there but unreadable: writing would lose it
      }
      current[i] = store_.cache_->Parsed(i, std::move(bytes));
    }
    const std::optional<SettingsChange> change = plan(DocumentReader(current));
    if (!change) return false;
    for (const SettingsChange::Step& step : change->Steps())
      if (!held[IniSettingsStore::Index(step.file)])
        throw std::logic_error("a settings change wrote a file it did not ask to hold");

    std::optional<std::string> bytes[2];
    for (int i = 0; i < 2; ++i) {
      if (!held[i]) continue;
      bytes[i] = ApplySteps(*current[i], i == 0 ? SettingsFile::Library : SettingsFile::Host, change->Steps());
      if (!bytes[i]) return false;
    }
    // A file whose bytes come out as they were is neither written nor parsed again.
    bool wrote[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      if (!held[i] || *bytes[i] == current[i]->Bytes()) continue;
      if (!store_.replace_(store_.paths_[i], *bytes[i])) {
        // All or nothing: what this change already wrote gets its old bytes back.
        // A file that cannot get them back keeps half of the change: the change has still failed,
        // and the log says which file holds what the other lacks.
        for (int k = 0; k < i; ++k)
          if (wrote[k] && !Restore(k, existed[k], current[k]->Bytes()))
            store_.rollbackLog_.Log("ZR2_DLL: " + store_.paths_[i].filename().string() + " could not be written and " +
                                    store_.paths_[k].string() + " could not be put back: it keeps half of a change");
        return Failed();
      }
      wrote[i] = true;
    }
    // From now on the call reads the files as the change left them.
    for (int i = 0; i < 2; ++i) {
      if (!held[i]) continue;
      KnownVersion known{current[i], {}, false};
      if (wrote[i]) {
        auto document = std::make_shared<const SettingsDocument>(std::move(*bytes[i]));
        if (const std::optional<platform::FileIdentity> identity = platform::IdentifyFile(store_.paths_[i]))
          known = store_.cache_->Keep(i, *identity, std::move(document));
        else
          known = {std::move(document), {}, false};
      }
      recent_->files[i] = std::move(known);
      looked_[i] = true;
    }
    return true;
  }

 private:
  // The version of file i that reads see, taken at its first use in the call: the one the last view
  // read while it is unchanged, else the store's.
  const std::shared_ptr<const SettingsDocument>& Document(int i) const {
    KnownVersion& known = recent_->files[i];
    if (!looked_[i]) {
      looked_[i] = true;
      const std::optional<platform::FileIdentity> identity = platform::IdentifyFile(store_.paths_[i]);
      if (!identity)
        known = {EmptyDocument(), {}, false};
      else if (!known.document || !known.settled || !(known.identity == *identity))
        known = store_.cache_->Load(i, store_.paths_[i], *identity);
    }
    return known.document;
  }

  // False when the file could not be put back.
  bool Restore(int index, bool existed, std::string_view content) {
    std::error_code error;
    if (existed) return store_.replace_(store_.paths_[index], content);
    std::filesystem::remove(store_.paths_[index], error);
    return !error;
  }

  IniSettingsStore& store_;
  size_t slot_;
  std::unique_ptr<RecentVersions> recent_;
  mutable bool looked_[2] = {false, false};
};

IniSettingsStore::IniSettingsStore(const std::filesystem::path& folder, ReplaceFunction replace)
    : paths_{folder / "RA2ZOV.ini", folder / "Vellum.ini"},
      lockPaths_{folder / "RA2ZOV.ini.lock", folder / "Vellum.ini.lock"},
      replace_(replace ? std::move(replace) : ReplaceFunction(platform::ReplaceFile)),
      cache_(std::make_unique<DocumentCache>()),
      recent_(std::make_unique<platform::Pool<RecentVersions>>()) {}

IniSettingsStore::~IniSettingsStore() = default;

std::unique_ptr<SettingsView> IniSettingsStore::OpenView() { return std::make_unique<IniSettingsView>(*this); }

}  // namespace zr2
