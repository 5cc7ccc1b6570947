// What the tools' database stores share: the two files kept row by row, and a view that reads one
// snapshot and makes each change one transaction, whatever database holds the rows.
//
// The rows hold what the two files would hold: each file's sections in order, each section's
// entries in order, names and values as the file would spell them (escaped as the INI store escapes
// them, after the round trip through the code page), and beside each name its folded form, which
// lookups compare. A key may stand twice in a section, as it may in a file: the first one is read,
// changed and removed first.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/Settings.h"

namespace zr2 {

// A settings file as the store holds it: names and values as the INI file spells them.
struct StoredFile {
  struct Entry {
    std::u16string key, value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
  };
  bool byteOrderMark = false;
  std::vector<Section> sections;
};
// RA2ZOV.ini and Vellum.ini; nothing for a file that does not exist.
using StoredFiles = std::array<std::optional<StoredFile>, 2>;

// A failure of the database. A change that meets one is not made; a read that meets one fails the call.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A change whose commit was sent but whose answer never came, and whose fate could not be learned
// in time: it may or may not have been made.
class UnknownOutcome : public StoreError {
 public:
  using StoreError::StoreError;
};

// A change that needed a lock out of the store's one order: begun again with these locks (the
// store's own keys) declared, it takes them all up front in that order. With none, a change that
// must simply be begun again (it met earlier changes of its batch).
class LocksOutOfOrder : public StoreError {
 public:
  explicit LocksOutOfOrder(std::vector<std::int64_t> locks)
      : StoreError("a change's locks were asked for out of order"), locks(std::move(locks)) {}
  std::vector<std::int64_t> locks;
};

using CallTime = SettingsStore::CallTime;

// Files are 0 (RA2ZOV.ini) and 1 (Vellum.ini) in the rows.
int FileIndex(SettingsFile file);

// The rows on one connection, inside whatever transaction it has. Names passed as folded are the
// folded forms; sections and entries are found by the ids these give. Throws StoreError.
class SettingsRows {
 public:
  virtual ~SettingsRows() = default;
  // The stored value of the first entry of key in section.
  virtual std::optional<std::u16string> Value(int file, std::u16string_view sectionFolded,
                                              std::u16string_view keyFolded) = 0;
  virtual std::optional<std::int64_t> FindSection(int file, std::u16string_view folded) = 0;
  // A section after the file's last one.
  virtual std::int64_t AddSection(int file, std::u16string_view folded, std::u16string_view name) = 0;
  // The first entry of the key in the section.
  virtual std::optional<std::int64_t> FindEntry(std::int64_t section, std::u16string_view folded) = 0;
  // An entry after the section's last one.
  virtual void AddEntry(std::int64_t section, std::u16string_view folded, std::u16string_view key,
                        std::u16string_view value) = 0;
  // Sets the value of the first entry of key in section; false when there is none.
  virtual bool SetFirstValue(int file, std::u16string_view sectionFolded, std::u16string_view keyFolded,
                             std::u16string_view value) = 0;
  virtual void RemoveEntry(std::int64_t entry) = 0;
  // The section with its entries.
  virtual void RemoveSection(std::int64_t section) = 0;
  // Notes that a file exists once it holds a section (the INI store writes no file whose bytes
  // come out empty, and keeps a file it wrote). Called after a change added a section.
  virtual void NoteFileExists(int file) = 0;

  // For reading and replacing everything.
  virtual void Clear() = 0;
  virtual void AddFile(int file, bool byteOrderMark) = 0;
  virtual void ReadFiles(const std::function<void(int file, bool byteOrderMark)>& row) = 0;
  // In file order, then in the file's order.
  virtual void ReadSections(const std::function<void(std::int64_t id, int file, std::u16string name)>& row) = 0;
  // By section, in the section's order.
  virtual void ReadEntries(
      const std::function<void(std::int64_t section, std::u16string key, std::u16string value)>& row) = 0;
};

// A read transaction whose rows stay while it lives.
class RowSnapshot {
 public:
  virtual ~RowSnapshot() = default;
  virtual SettingsRows& Rows() = 0;
};

// One change: the files held for this caller alone until it commits or goes (then rolled back).
class RowChange {
 public:
  virtual ~RowChange() = default;
  virtual SettingsRows& Rows() = 0;
  // Returns once the change is durable.
  virtual void Commit() = 0;
  // A store that commits changes arriving together in one transaction gives, after Commit, a
  // snapshot of the database as that commit left it, which the view reads from afterwards (nothing
  // when none could be taken: the view takes one when it reads). Other stores give nothing, and
  // the view takes a snapshot while the change holds the files.
  virtual bool CommitsTogether() const { return false; }
  virtual std::shared_ptr<RowSnapshot> Committed() { return nullptr; }
};

// What a database store gives its views. Both throw StoreError.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // A snapshot taken now.
  virtual std::unique_ptr<RowSnapshot> Snapshot() = 0;
  // What a change holds for itself: the sections it reads and writes in the files marked in held
  // (a store may hold the whole files instead), or the whole of both files, to replace them.
  enum class Holding { Sections, Everything };
  // Begins one change of the files marked in held.
  virtual std::unique_ptr<RowChange> BeginChange(const bool (&held)[2], Holding holding) = 0;
  // The same for a call that began at time, holding the locks declared (from LocksOutOfOrder) up
  // front; a store without deadlines or such locks ignores both.
  virtual std::unique_ptr<RowSnapshot> SnapshotFor(const CallTime& /*time*/) { return Snapshot(); }
  virtual std::unique_ptr<RowChange> BeginChangeFor(const bool (&held)[2], Holding holding, const CallTime& /*time*/,
                                                    const std::vector<std::int64_t>& /*declared*/) {
    return BeginChange(held, holding);
  }

  // A store that may become unreachable for a while can keep what reads found (folded names), to
  // answer reads with while it is; changes are never made from it.
  virtual void Remember(int /*file*/, const std::u16string& /*section*/, const std::u16string& /*key*/,
                        const std::optional<std::u16string>& /*value*/) {}
  // Nothing when nothing is kept for the name.
  virtual std::optional<std::optional<std::u16string>> Recall(int /*file*/, const std::u16string& /*section*/,
                                                              const std::u16string& /*key*/) {
    return std::nullopt;
  }
};

// Values read, kept while the database stays as it was when they were read: each kept for one
// epoch, a token of the store's that is the same for two snapshots only when they hold the same
// rows. Values of another epoch than the last one kept are let go.
class ReadCache {
 public:
  // What was read in epoch; nothing when it is not kept.
  std::optional<std::optional<std::u16string>> Find(const std::string& epoch, int file, std::u16string_view section,
                                                    std::u16string_view key);
  void Keep(const std::string& epoch, int file, std::u16string_view section, std::u16string_view key,
            const std::optional<std::u16string>& value);
  // One name of the files as one text.
  static std::u16string Name(int file, std::u16string_view section, std::u16string_view key);

 private:
  std::mutex mutex_;
  std::string epoch_;
  std::unordered_map<std::u16string, std::optional<std::u16string>> values_;
};

// A snapshot's rows, whose values are read through a cache once the snapshot's epoch is known.
class CachedRows final : public SettingsRows {
 public:
  explicit CachedRows(SettingsRows& rows) : rows_(rows) {}
  void Use(ReadCache* cache, std::string epoch) {
    cache_ = cache;
    epoch_ = std::move(epoch);
  }

  std::optional<std::u16string> Value(int file, std::u16string_view section, std::u16string_view key) override;
  std::optional<std::int64_t> FindSection(int file, std::u16string_view folded) override {
    return rows_.FindSection(file, folded);
  }
  std::int64_t AddSection(int file, std::u16string_view folded, std::u16string_view name) override {
    return rows_.AddSection(file, folded, name);
  }
  std::optional<std::int64_t> FindEntry(std::int64_t section, std::u16string_view folded) override {
    return rows_.FindEntry(section, folded);
  }
  void AddEntry(std::int64_t section, std::u16string_view folded, std::u16string_view key,
                std::u16string_view value) override {
    rows_.AddEntry(section, folded, key, value);
  }
  bool SetFirstValue(int file, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) override {
    return rows_.SetFirstValue(file, section, key, value);
  }
  void RemoveEntry(std::int64_t entry) override { rows_.RemoveEntry(entry); }
  void RemoveSection(std::int64_t section) override { rows_.RemoveSection(section); }
  void NoteFileExists(int file) override { rows_.NoteFileExists(file); }
  void Clear() override { rows_.Clear(); }
  void AddFile(int file, bool byteOrderMark) override { rows_.AddFile(file, byteOrderMark); }
  void ReadFiles(const std::function<void(int, bool)>& row) override { rows_.ReadFiles(row); }
  void ReadSections(const std::function<void(std::int64_t, int, std::u16string)>& row) override {
    rows_.ReadSections(row);
  }
  void ReadEntries(const std::function<void(std::int64_t, std::u16string, std::u16string)>& row) override {
    rows_.ReadEntries(row);
  }

 private:
  SettingsRows& rows_;
  ReadCache* cache_ = nullptr;
  std::string epoch_;
};

// A view on a database store. Its first read takes the call's snapshot, which it lets go when it
// starts a change (so that no snapshot waits for the change's turn); a name it read reads the same
// for the rest of the call. After a change it reads the files it changed as the change left them
// (through a snapshot taken while they were held, and what the change wrote), and names of other
// files it had not read as the change found them. A quick view's reads that the store cannot
// answer at once are answered from what it remembers, else fail.
std::unique_ptr<SettingsView> OpenRowView(RowSource& source, const CallTime& time = {});

// Connections kept for later calls, each lent to one user at a time. Connection::Release() ends
// what the user left open and says whether the connection can be lent again.
template <class Connection>
class ConnectionPool {
 public:
  explicit ConnectionPool(size_t idleLimit) : idleLimit_(idleLimit) {}

  // Back to the pool when the lease goes, unless discarded.
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (connection_) pool_->Give(std::move(connection_));
    }
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }
    void Discard() { connection_.reset(); }

   private:
    ConnectionPool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  // An idle connection, else one that open() makes.
  template <class Open>
  Lease Take(Open open) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Connection> connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
      }
    }
    return Lease(*this, open());
  }

  void Give(std::unique_ptr<Connection> connection) {
    if (!connection->Release()) return;  // closed rather than lent out in an unknown state
    std::lock_guard lock(mutex_);
    if (idle_.size() < idleLimit_) idle_.push_back(std::move(connection));
  }

  // Closes the idle connections (after the server went away, they are all dead).
  void DropIdle() {
    std::vector<std::unique_ptr<Connection>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(idle_);
  }

 private:
  const size_t idleLimit_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// Changes of one process take turns here, so that they wait in line: the holder of the turn may
// hand it to a change that waits, which then joins the transaction the holder left open.
class Turns {
 public:
  // False when the turn was not free within patience.
  bool Take(std::chrono::steady_clock::duration patience);
  void Give();
  // Gives the turn to a change that waits for it; false, keeping it, when none does.
  bool HandOver();
  int Waiting();

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool taken_ = false;
  int waiting_ = 0;
};

// How a batch of changes committed together ended, for the changes in it: an error (empty when it
// committed), and each one's snapshot of the database as the commit left it where the store took
// them (nothing where none could be taken).
struct BatchOutcome {
  // Once, by whoever committed the batch.
  void Tell(std::string error, bool unknown = false, std::vector<std::shared_ptr<RowSnapshot>> found = {});
  // Waits until told; throws StoreError, or UnknownOutcome when the commit's fate is not known.
  void Wait();

  std::mutex mutex;
  std::condition_variable settled;
  bool done = false;
  std::string error;
  bool unknown = false;
  std::vector<std::shared_ptr<RowSnapshot>> found;
};

// A store of the rows in a database, whose contents can also be read and replaced whole (to move
// them to and from INI files).
class DatabaseSettingsStore : public SettingsStore {
 public:
  std::unique_ptr<SettingsView> OpenView() override { return OpenRowView(Source()); }
  std::unique_ptr<SettingsView> OpenViewFor(const CallTime& time) override { return OpenRowView(Source(), time); }
  // Both files whole, from one snapshot. Throws std::runtime_error.
  StoredFiles ReadAll();
  // Replaces everything the store holds, in one transaction. Of a section that stands twice in a
  // file only the first is kept (reads never reach the second). Throws std::runtime_error.
  void ReplaceAll(const StoredFiles& files);
  // The database, for messages.
  virtual std::string Name() const = 0;

  // The commits this store made and the changes they held (changes arriving together share one).
  struct Commits {
    std::int64_t commits = 0, changes = 0;
  };
  virtual Commits CommitsMade() const = 0;
  // Changes of this process waiting while another is made (they join its commit).
  virtual int WaitingChanges() const = 0;

 protected:
  explicit DatabaseSettingsStore(std::unique_ptr<RowSource> source) : source_(std::move(source)) {}
  RowSource& Source() const { return *source_; }

 private:
  std::unique_ptr<RowSource> source_;
};

}  // namespace zr2
