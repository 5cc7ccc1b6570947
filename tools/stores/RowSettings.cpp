#include "RowSettings.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/IniSettingsStore.h"
#include "platform/Platform.h"

namespace zr2 {

int FileIndex(SettingsFile file) { return file == SettingsFile::Library ? 0 : 1; }

namespace {

// Names compare as the INI store compares them.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded;
  platform::AppendLocaleCaseKey(name, folded);
  return folded;
}

// A read as the files answer it: the names stored and folded as the files store them, the row
// that lookup finds by them read back as the files read a value.
template <class Lookup>
std::optional<std::u16string> ReadAsTheFiles(std::u16string_view section, std::u16string_view key, Lookup lookup) {
  const std::optional<std::u16string> storedSection = IniStoredSection(section);
  const std::optional<std::u16string> storedKey = IniStoredKey(key);
  if (!storedSection || !storedKey) return std::nullopt;
  const std::optional<std::u16string> stored = lookup(Folded(*storedSection), Folded(*storedKey));
  if (!stored) return std::nullopt;
  return IniReadValue(*stored);
}

// As the INI store sets a value: in place when the key stands in the section (keeping its
// spelling), else after the section's last entry, in a new last section when there is none.
// True when it added the section.
bool SetRow(SettingsRows& rows, int file, std::u16string_view sectionFolded, std::u16string_view section,
            std::u16string_view keyFolded, std::u16string_view key, std::u16string_view value) {
  if (rows.SetFirstValue(file, sectionFolded, keyFolded, value)) return false;
  std::optional<std::int64_t> sectionId = rows.FindSection(file, sectionFolded);
  const bool added = !sectionId;
  if (added) sectionId = rows.AddSection(file, sectionFolded, section);
  rows.AddEntry(*sectionId, keyFolded, key, value);
  return added;
}

void RemoveRow(SettingsRows& rows, int file, std::u16string_view sectionFolded, std::u16string_view keyFolded) {
  if (const std::optional<std::int64_t> section = rows.FindSection(file, sectionFolded))
    if (const std::optional<std::int64_t> entry = rows.FindEntry(*section, keyFolded)) rows.RemoveEntry(*entry);
}

class RowSettingsView final : public SettingsView {
 public:
  RowSettingsView(RowSource& source, const CallTime& time) : source_(source), time_(time) {}

  std::optional<std::u16string> Value(SettingsFile file, std::u16string_view section,
                                      std::u16string_view key) const override {
    return ReadAsTheFiles(section, key, [&](const std::u16string& folded, const std::u16string& foldedKey) {
      const int index = FileIndex(file);
      try {
        std::optional<std::u16string> value = Stored(index, folded, foldedKey);
        if (!changed_[index]) source_.Remember(index, folded, foldedKey, value);
        return value;
      } catch (const StoreError&) {
        if (auto remembered = source_.Recall(index, folded, foldedKey)) return std::move(*remembered);
        // Else the call fails as a failed change does, never reading a missing value: the caller
        // tells it by StoreFailed().
        const_cast<RowSettingsView*>(this)->Failed();
        return std::optional<std::u16string>();
      }
    });
  }

  bool Apply(std::initializer_list<SettingsFile> files, const SettingsPlan& plan) override {
    bool held[2] = {false, false};
    for (const SettingsFile file : files) held[FileIndex(file)] = true;
    // A change waits as any call does, a quick view's too.
    const CallTime time{.began = time_.began};
    // The call's snapshot is not held while the change waits and commits: an open snapshot keeps
    // the database's log from being checkpointed. What it gave stays in read_.
    first_.reset();
    std::vector<std::int64_t> declared;
    for (;;) {
      try {
        return Change(held, plan, time, declared);
      } catch (LocksOutOfOrder& again) {
        // Begun again with every lock it asked for taken up front, in order; bounded by the deadline.
        declared = std::move(again.locks);
      } catch (const UnknownOutcome&) {
        return FailedUnknown();
      } catch (const StoreError&) {
        return Failed();
      }
    }
  }

 private:
  bool Change(const bool (&held)[2], const SettingsPlan& plan, const CallTime& time,
              const std::vector<std::int64_t>& declared) {
    const std::unique_ptr<RowChange> write =
        source_.BeginChangeFor(held, RowSource::Holding::Sections, time, declared);
    SettingsRows& rows = write->Rows();
    const std::optional<SettingsChange> change = plan(CurrentReader(*this, rows, held));
    if (!change) return false;
    // Nobody else can change what this change read or writes until the commit, and it has written
    // nothing yet: this snapshot is the files as the change found them, what later reads of them
    // start from. A store that commits changes together gives the files as its commit left them
    // instead, where no other change of the batch touched what this one did.
    std::shared_ptr<RowSnapshot> before = write->CommitsTogether() ? nullptr : source_.SnapshotFor(time);
    for (const SettingsChange::Step& step : change->Steps())
      if (!held[FileIndex(step.file)]) throw std::logic_error("a settings change wrote a file it did not ask to hold");

    std::unordered_map<std::u16string, SectionChange> touched[2];
    bool addedSection[2] = {false, false};
    for (const SettingsChange::Step& step : change->Steps()) {
      const int file = FileIndex(step.file);
      const std::optional<std::u16string> section = IniStoredSection(step.section);
      if (!section) return false;
      const std::u16string sectionFolded = Folded(*section);
      SectionChange& changed = touched[file][sectionFolded];
      if (step.kind == SettingsChange::Kind::RemoveSection) {
        if (const std::optional<std::int64_t> id = rows.FindSection(file, sectionFolded)) rows.RemoveSection(*id);
        changed.whole = true;
        changed.keys.clear();
        continue;
      }
      const std::optional<std::u16string> key = IniStoredKey(step.key);
      if (!key) return false;
      const std::u16string keyFolded = Folded(*key);
      if (step.kind == SettingsChange::Kind::Set) {
        std::u16string value = IniStoredValue(step.value);
        if (SetRow(rows, file, sectionFolded, *section, keyFolded, *key, value)) addedSection[file] = true;
        // A set key reads its value: the first of its entries holds it.
        changed.keys.insert_or_assign(keyFolded, std::optional<std::optional<std::u16string>>(std::move(value)));
      } else {
        RemoveRow(rows, file, sectionFolded, keyFolded);
        changed.keys.insert_or_assign(keyFolded, std::nullopt);
      }
    }
    for (int file = 0; file < 2; ++file) {
      if (addedSection[file]) rows.NoteFileExists(file);
      // What removed names hold now (a key that stood twice shows its second once the first goes).
      for (auto& [section, changed] : touched[file])
        for (auto& [key, value] : changed.keys)
          if (!value) value = rows.Value(file, section, key);
    }
    write->Commit();
    if (!before) before = write->Committed();
    for (int file = 0; file < 2; ++file)
      if (held[file]) changed_[file] = Changed{before, std::move(touched[file])};
    found_ = std::move(before);
    return true;
  }

  // The names a change touched in one section, with what they hold after it; a section the change
  // removed holds nothing else.
  struct SectionChange {
    bool whole = false;
    // Nothing while a removed key is still to be read.
    std::unordered_map<std::u16string, std::optional<std::optional<std::u16string>>> keys;
  };
  struct Changed {
    std::shared_ptr<RowSnapshot> before;
    std::unordered_map<std::u16string, SectionChange> sections;
  };

  // The current rows of the held files, inside the change; the others as this view sees them.
  class CurrentReader final : public SettingsReader {
   public:
    CurrentReader(const RowSettingsView& view, SettingsRows& rows, const bool (&held)[2])
        : view_(view), rows_(rows), held_(held) {}
    std::optional<std::u16string> Value(SettingsFile file, std::u16string_view section,
                                        std::u16string_view key) const override {
      if (!held_[FileIndex(file)]) return view_.Value(file, section, key);
      return ReadAsTheFiles(section, key, [&](const std::u16string& folded, const std::u16string& foldedKey) {
        return rows_.Value(FileIndex(file), folded, foldedKey);
      });
    }

   private:
    const RowSettingsView& view_;
    SettingsRows& rows_;
    const bool (&held_)[2];
  };

  std::optional<std::u16string> Stored(int file, const std::u16string& section, const std::u16string& key) const {
    if (std::optional<Changed>& changed = changed_[file]) {
      if (const auto found = changed->sections.find(section); found != changed->sections.end()) {
        if (const auto value = found->second.keys.find(key); value != found->second.keys.end()) return *value->second;
        if (found->second.whole) return std::nullopt;
      }
      if (!changed->before) changed->before = source_.SnapshotFor(time_);
      return changed->before->Rows().Value(file, section, key);
    }
    // A name read before reads as it did; others from the call's snapshot, which starts at its
    // first read, or once a change let it go, from the files as that change found them.
    std::u16string name = section + u'\0' + key;
    if (const auto found = read_[file].find(name); found != read_[file].end()) return found->second;
    std::optional<std::u16string> value;
    if (first_ || !found_) {
      if (!first_) first_ = source_.SnapshotFor(time_);
      value = first_->Rows().Value(file, section, key);
    } else {
      value = found_->Rows().Value(file, section, key);
    }
    read_[file].emplace(std::move(name), value);
    return value;
  }

  RowSource& source_;
  const CallTime time_;
  mutable std::unique_ptr<RowSnapshot> first_;
  // What the files not changed by this view gave it, by section and key.
  mutable std::unordered_map<std::u16string, std::optional<std::u16string>> read_[2];
  // The files as the view's last change found them.
  std::shared_ptr<RowSnapshot> found_;
  mutable std::optional<Changed> changed_[2];
};

}  // namespace

std::unique_ptr<SettingsView> OpenRowView(RowSource& source, const CallTime& time) {
  return std::make_unique<RowSettingsView>(source, time);
}

namespace {
// Values kept, at most; all are let go at once past this.
constexpr size_t kCachedValues = 1 << 16;
}  // namespace

std::u16string ReadCache::Name(int file, std::u16string_view section, std::u16string_view key) {
  std::u16string name(1, static_cast<char16_t>(u'0' + file));
  name.append(section).push_back(u'\0');
  name.append(key);
  return name;
}

std::optional<std::optional<std::u16string>> ReadCache::Find(const std::string& epoch, int file,
                                                             std::u16string_view section, std::u16string_view key) {
  const std::u16string name = Name(file, section, key);
  std::lock_guard lock(mutex_);
  if (epoch != epoch_) return std::nullopt;
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void ReadCache::Keep(const std::string& epoch, int file, std::u16string_view section, std::u16string_view key,
                     const std::optional<std::u16string>& value) {
  std::u16string name = Name(file, section, key);
  std::lock_guard lock(mutex_);
  if (epoch != epoch_ || values_.size() >= kCachedValues) {
    values_.clear();
    epoch_ = epoch;
  }
  values_.insert_or_assign(std::move(name), value);
}

std::optional<std::u16string> CachedRows::Value(int file, std::u16string_view section, std::u16string_view key) {
  if (cache_ == nullptr) return rows_.Value(file, section, key);
  if (auto kept = cache_->Find(epoch_, file, section, key)) return std::move(*kept);
  std::optional<std::u16string> value = rows_.Value(file, section, key);
  cache_->Keep(epoch_, file, section, key, value);
  return value;
}

bool Turns::Take(std::chrono::steady_clock::duration patience) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  const bool taken = free_.wait_for(lock, patience, [&] { return !taken_; });
  --waiting_;
  if (!taken) return false;
  taken_ = true;
  return true;
}

void Turns::Give() {
  {
    std::lock_guard lock(mutex_);
    taken_ = false;
  }
  free_.notify_one();
}

bool Turns::HandOver() {
  {
    std::lock_guard lock(mutex_);
    if (waiting_ == 0) return false;
    taken_ = false;
  }
  free_.notify_one();
  return true;
}

int Turns::Waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void BatchOutcome::Tell(std::string failure, bool fateUnknown, std::vector<std::shared_ptr<RowSnapshot>> snapshots) {
  {
    std::lock_guard lock(mutex);
    done = true;
    error = std::move(failure);
    unknown = fateUnknown;
    found = std::move(snapshots);
  }
  settled.notify_all();
}

void BatchOutcome::Wait() {
  std::unique_lock lock(mutex);
  settled.wait(lock, [&] { return done; });
  if (unknown) throw UnknownOutcome(error);
  if (!error.empty()) throw StoreError(error);
}

StoredFiles DatabaseSettingsStore::ReadAll() {
  StoredFiles files;
  try {
    const std::unique_ptr<RowSnapshot> snapshot = Source().Snapshot();
    SettingsRows& rows = snapshot->Rows();
    rows.ReadFiles([&](int file, bool byteOrderMark) {
      if (file == 0 || file == 1) files[file].emplace().byteOrderMark = byteOrderMark;
    });
    // Each section's file and place in it.
    std::unordered_map<std::int64_t, std::pair<int, size_t>> sections;
    rows.ReadSections([&](std::int64_t id, int file, std::u16string name) {
      if ((file != 0 && file != 1) || !files[file]) return;
      sections[id] = {file, files[file]->sections.size()};
      files[file]->sections.push_back({std::move(name), {}});
    });
    rows.ReadEntries([&](std::int64_t section, std::u16string key, std::u16string value) {
      if (const auto found = sections.find(section); found != sections.end())
        files[found->second.first]->sections[found->second.second].entries.push_back({std::move(key), std::move(value)});
    });
  } catch (const StoreError& error) {
    throw std::runtime_error("cannot read " + Name() + ": " + error.what());
  }
  return files;
}

void DatabaseSettingsStore::ReplaceAll(const StoredFiles& files) {
  try {
    const bool both[2] = {true, true};
    const std::unique_ptr<RowChange> change = Source().BeginChange(both, RowSource::Holding::Everything);
    SettingsRows& rows = change->Rows();
    rows.Clear();
    for (int index = 0; index < 2; ++index) {
      if (!files[index]) continue;
      const StoredFile& file = *files[index];
      rows.AddFile(index, file.byteOrderMark);
      std::unordered_set<std::u16string> seen;
      for (const StoredFile::Section& section : file.sections) {
        std::u16string folded = Folded(section.name);
        if (!seen.insert(folded).second) continue;
        const std::int64_t id = rows.AddSection(index, folded, section.name);
        for (const StoredFile::Entry& entry : section.entries)
          rows.AddEntry(id, Folded(entry.key), entry.key, entry.value);
      }
    }
    change->Commit();
  } catch (const StoreError& error) {
    throw std::runtime_error("cannot write " + Name() + ": " + error.what());
  }
}

}  // namespace zr2
