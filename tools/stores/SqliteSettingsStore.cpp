#include "SqliteSettingsStore.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/IniSettingsStore.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

// How long a change waits for other changes before it is given up (and answered with nothing).
constexpr int kBusyTimeoutMs = 5000;
// Connections kept open for later calls; more are opened while more calls run at once.
constexpr size_t kIdleConnections = 32;

int Index(SettingsFile file) { return file == SettingsFile::Library ? 0 : 1; }

// Names compare as the INI store compares them.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded;
  platform::AppendLocaleCaseKey(name, folded);
  return folded;
}

// A failure of the database. A change that meets one is not made; a read that meets one fails the call.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// sections.seq and entries.seq keep the order of the file; names and values are spelt as the file
// would spell them (escaped), folded names are what lookups compare. A key may stand twice in a
// section, as it may in a file: the first one is read, changed and removed first.
constexpr const char* kSchema = R"sql(
CREATE TABLE zr2_schema(version INTEGER NOT NULL);
CREATE TABLE files(file INTEGER PRIMARY KEY, byte_order_mark INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sections(id INTEGER PRIMARY KEY, file INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,
                      seq INTEGER NOT NULL);
CREATE UNIQUE INDEX sections_by_name ON sections(file, folded);
CREATE UNIQUE INDEX sections_in_order ON sections(file, seq);
CREATE TABLE entries(id INTEGER PRIMARY KEY, section INTEGER NOT NULL, folded TEXT NOT NULL, key TEXT NOT NULL,
                     value TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX entries_by_key ON entries(section, folded, seq);
CREATE UNIQUE INDEX entries_in_order ON entries(section, seq);
INSERT INTO zr2_schema(version) VALUES(1);
)sql";

enum Sql {
  kValue,
  kFindSection,
  kNextSectionSeq,
  kAddSection,
  kFindEntry,
  kNextEntrySeq,
  kAddEntry,
  kSetValue,
  kRemoveEntry,
  kRemoveEntries,
  kRemoveSection,
  kFileKnown,
  kAnySection,
  kAddFile,
  kPin,
  kBegin,
  kBeginImmediate,
  kCommit,
  kRollback,
  kSqlCount
};

constexpr const char* kSqlText[kSqlCount] = {
    "SELECT e.value FROM sections s JOIN entries e ON e.section = s.id"
    " WHERE s.file = ?1 AND s.folded = ?2 AND e.folded = ?3 ORDER BY e.seq LIMIT 1",
    "SELECT id FROM sections WHERE file = ?1 AND folded = ?2",
    "SELECT COALESCE(MAX(seq), 0) + 1 FROM sections WHERE file = ?1",
    "INSERT INTO sections(file, folded, name, seq) VALUES(?1, ?2, ?3, ?4)",
    "SELECT id FROM entries WHERE section = ?1 AND folded = ?2 ORDER BY seq LIMIT 1",
    "SELECT COALESCE(MAX(seq), 0) + 1 FROM entries WHERE section = ?1",
    "INSERT INTO entries(section, folded, key, value, seq) VALUES(?1, ?2, ?3, ?4, ?5)",
    "UPDATE entries SET value = ?2 WHERE id = ?1",
    "DELETE FROM entries WHERE id = ?1",
    "DELETE FROM entries WHERE section = ?1",
    "DELETE FROM sections WHERE id = ?1",
    "SELECT 1 FROM files WHERE file = ?1",
    "SELECT 1 FROM sections WHERE file = ?1 LIMIT 1",
    "INSERT INTO files(file, byte_order_mark) VALUES(?1, ?2)",
    "SELECT version FROM zr2_schema",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

class Connection {
 public:
  Connection(const std::filesystem::path& path, int flags) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close_v2(db_);
      throw StoreError(message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
      // A change is on disk when it is answered, as with the INI files.
      Exec("PRAGMA synchronous = FULL");
      // Each connection caches pages of its own; many are open while many calls run.
      Exec("PRAGMA cache_size = -1024");
    } catch (const StoreError&) {
      // A file that is no database fails here already; no destructor closes it.
      sqlite3_close_v2(db_);
      throw;
    }
  }
  ~Connection() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreError(message);
    }
  }

  // Prepared once per connection.
  sqlite3_stmt* Statement(Sql sql) {
    sqlite3_stmt*& statement = statements_[sql];
    if (statement == nullptr && sqlite3_prepare_v3(db_, kSqlText[sql], -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                                   nullptr) != SQLITE_OK)
      throw StoreError(sqlite3_errmsg(db_));
    return statement;
  }

  // A statement without rows, prepared once.
  void Run(Sql sql) {
    sqlite3_stmt* statement = Statement(sql);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) throw StoreError(sqlite3_errmsg(db_));
  }

  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kSqlCount] = {};
};

// One use of a statement: bound, stepped, and reset when it goes.
class Query {
 public:
  Query(Connection& connection, Sql sql) : connection_(connection), statement_(connection.Statement(sql)), owned_(false) {}
  Query(Connection& connection, const char* sql) : connection_(connection), owned_(true) {
    if (sqlite3_prepare_v2(connection.db(), sql, -1, &statement_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement_);
      throw StoreError(sqlite3_errmsg(connection.db()));
    }
  }
  ~Query() {
    if (owned_) {
      sqlite3_finalize(statement_);
    } else {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Query& Bind(int index, std::u16string_view text) {
    // An empty text is still a text, never NULL.
    const char16_t* data = text.empty() ? u"" : text.data();
    Check(sqlite3_bind_text16(statement_, index, data, static_cast<int>(text.size() * sizeof(char16_t)),
                              SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(sqlite3_errmsg(connection_.db()));
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::u16string Text(int column) const {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    const int bytes = sqlite3_column_bytes16(statement_, column);
    return text == nullptr ? std::u16string() : std::u16string(text, static_cast<size_t>(bytes) / sizeof(char16_t));
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(sqlite3_errmsg(connection_.db()));
  }

  Connection& connection_;
  sqlite3_stmt* statement_ = nullptr;
  bool owned_;
};

// The rows of one file.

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

std::optional<std::u16string> StoredValue(Connection& c, int file, std::u16string_view section, std::u16string_view key) {
  Query query(c, kValue);
  query.Bind(1, file).Bind(2, section).Bind(3, key);
  if (!query.Step()) return std::nullopt;
  return query.Text(0);
}

std::optional<std::int64_t> SectionId(Connection& c, int file, std::u16string_view folded) {
  Query query(c, kFindSection);
  query.Bind(1, file).Bind(2, folded);
  if (!query.Step()) return std::nullopt;
  return query.Int(0);
}

std::optional<std::int64_t> EntryId(Connection& c, std::int64_t section, std::u16string_view folded) {
  Query query(c, kFindEntry);
  query.Bind(1, section).Bind(2, folded);
  if (!query.Step()) return std::nullopt;
  return query.Int(0);
}

std::int64_t NextSeq(Connection& c, Sql sql, std::int64_t owner) {
  Query query(c, sql);
  query.Bind(1, owner);
  query.Step();
  return query.Int(0);
}

void Run(Query& query) { query.Step(); }

std::int64_t AddSection(Connection& c, int file, std::u16string_view folded, std::u16string_view name, std::int64_t seq) {
  Query query(c, kAddSection);
  query.Bind(1, file).Bind(2, folded).Bind(3, name).Bind(4, seq);
  Run(query);
  return sqlite3_last_insert_rowid(c.db());
}

void AddEntry(Connection& c, std::int64_t section, std::u16string_view folded, std::u16string_view key,
              std::u16string_view value, std::int64_t seq) {
  Query query(c, kAddEntry);
  query.Bind(1, section).Bind(2, folded).Bind(3, key).Bind(4, value).Bind(5, seq);
  Run(query);
}

// As the INI store sets a value: in place when the key stands in the section (keeping its
// spelling), else after the section's last entry, in a new last section when there is none.
void SetRow(Connection& c, int file, std::u16string_view sectionFolded, std::u16string_view section,
            std::u16string_view keyFolded, std::u16string_view key, std::u16string_view value) {
  std::optional<std::int64_t> sectionId = SectionId(c, file, sectionFolded);
  if (!sectionId) sectionId = AddSection(c, file, sectionFolded, section, NextSeq(c, kNextSectionSeq, file));
  if (const std::optional<std::int64_t> entry = EntryId(c, *sectionId, keyFolded)) {
    Query query(c, kSetValue);
    query.Bind(1, *entry).Bind(2, value);
    Run(query);
    return;
  }
  AddEntry(c, *sectionId, keyFolded, key, value, NextSeq(c, kNextEntrySeq, *sectionId));
}

void RemoveRow(Connection& c, int file, std::u16string_view sectionFolded, std::u16string_view keyFolded) {
  const std::optional<std::int64_t> section = SectionId(c, file, sectionFolded);
  if (!section) return;
  if (const std::optional<std::int64_t> entry = EntryId(c, *section, keyFolded)) {
    Query query(c, kRemoveEntry);
    query.Bind(1, *entry);
    Run(query);
  }
}

void RemoveSectionRows(Connection& c, int file, std::u16string_view sectionFolded) {
  const std::optional<std::int64_t> section = SectionId(c, file, sectionFolded);
  if (!section) return;
  Query entries(c, kRemoveEntries);
  entries.Bind(1, *section);
  Run(entries);
  Query header(c, kRemoveSection);
  header.Bind(1, *section);
  Run(header);
}

// A file that did not exist comes to exist when a change leaves something in it (the INI store
// writes no file whose bytes come out empty).
void NoteFileExists(Connection& c, int file) {
  Query known(c, kFileKnown);
  known.Bind(1, file);
  if (known.Step()) return;
  Query any(c, kAnySection);
  any.Bind(1, file);
  if (!any.Step()) return;
  Query add(c, kAddFile);
  add.Bind(1, file).Bind(2, 0);
  Run(add);
}

// Changes of this process take turns here, so that they wait in line rather than in SQLite's busy
// handler, which polls; other processes are waited for by the busy timeout.
class Turns {
 public:
  bool Take(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (!free_.wait_for(lock, patience, [&] { return !taken_; })) return false;
    taken_ = true;
    return true;
  }
  void Give() {
    {
      std::lock_guard lock(mutex_);
      taken_ = false;
    }
    free_.notify_one();
  }

  // A turn held while the object lives.
  class Held {
   public:
    Held(Turns& turns, std::chrono::milliseconds patience) : turns_(turns.Take(patience) ? &turns : nullptr) {}
    ~Held() {
      if (turns_ != nullptr) turns_->Give();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    explicit operator bool() const { return turns_ != nullptr; }

   private:
    Turns* turns_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool taken_ = false;
};

}  // namespace

class SqliteSettingsStore::Impl {
 public:
  explicit Impl(std::filesystem::path path) : path_(std::move(path)) {}

  // A connection lent to one user at a time; back to the store when the lease goes, with any
  // transaction it still has ended.
  class Lease {
   public:
    Lease(Impl& store, std::unique_ptr<Connection> connection) : store_(&store), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (connection_) store_->Give(std::move(connection_));
    }
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    Impl* store_;
    std::unique_ptr<Connection> connection_;
  };

  Lease Take() {
    {
      std::lock_guard lock(poolMutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Connection> connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
      }
    }
    // Without CREATE: a database removed while the store is open is an error, not a new empty one.
    return Lease(*this, std::make_unique<Connection>(path_, SQLITE_OPEN_READWRITE));
  }

  void Give(std::unique_ptr<Connection> connection) {
    if (connection->InTransaction()) {
      try {
        connection->Run(kRollback);
      } catch (const StoreError&) {
        return;  // closed rather than lent out in an unknown state
      }
    }
    std::lock_guard lock(poolMutex_);
    if (idle_.size() < kIdleConnections) idle_.push_back(std::move(connection));
  }

  void Keep(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(std::move(connection));
  }

  const std::filesystem::path& Path() const { return path_; }

  Turns writers;

 private:
  std::filesystem::path path_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

namespace {

using Lease = SqliteSettingsStore::Impl::Lease;

// A read transaction whose snapshot is taken now.
void BeginSnapshot(Connection& c) {
  c.Run(kBegin);
  Query pin(c, kPin);
  pin.Step();
}

// One change: this process's changes in turn, then the database's write lock; rolled back unless
// committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(SqliteSettingsStore::Impl& store)
      : turn_(store.writers, std::chrono::milliseconds(kBusyTimeoutMs)), lease_(store.Take()) {
    if (!turn_) throw StoreError("the settings database is busy");
    lease_->Run(kBeginImmediate);
    open_ = true;
  }
  ~WriteTransaction() {
    if (!open_) return;
    try {
      lease_->Run(kRollback);
    } catch (const StoreError&) {
      // The lease ends the transaction or closes the connection.
    }
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  Connection& connection() { return *lease_; }
  void Commit() {
    lease_->Run(kCommit);
    open_ = false;
  }

 private:
  Turns::Held turn_;
  Lease lease_;
  bool open_ = false;
};

class SqliteSettingsView final : public SettingsView {
 public:
  explicit SqliteSettingsView(SqliteSettingsStore::Impl& store) : store_(store) {}

  std::optional<std::u16string> Value(SettingsFile file, std::u16string_view section,
                                      std::u16string_view key) const override {
    return ReadAsTheFiles(section, key, [&](const std::u16string& folded, const std::u16string& foldedKey) {
      return Stored(Index(file), folded, foldedKey);
    });
  }

  bool Apply(std::initializer_list<SettingsFile> files, const SettingsPlan& plan) override {
    bool held[2] = {false, false};
    for (const SettingsFile file : files) held[Index(file)] = true;
    try {
      WriteTransaction write(store_);
      Connection& rows = write.connection();
      // Nobody else can commit now: this snapshot is the rows as the change finds them, what later
      // reads of the changed files start from.
      auto before = std::make_shared<Lease>(store_.Take());
      BeginSnapshot(**before);

      const std::optional<SettingsChange> change = plan(CurrentReader(*this, rows, held));
      if (!change) return false;
      for (const SettingsChange::Step& step : change->Steps())
        if (!held[Index(step.file)]) throw std::logic_error("a settings change wrote a file it did not ask to hold");

      std::unordered_map<std::u16string, SectionChange> touched[2];
      for (const SettingsChange::Step& step : change->Steps()) {
        const int file = Index(step.file);
        const std::optional<std::u16string> section = IniStoredSection(step.section);
        if (!section) return false;
        const std::u16string sectionFolded = Folded(*section);
        SectionChange& changed = touched[file][sectionFolded];
        if (step.kind == SettingsChange::Kind::RemoveSection) {
          RemoveSectionRows(rows, file, sectionFolded);
          changed.whole = true;
          continue;
        }
        const std::optional<std::u16string> key = IniStoredKey(step.key);
        if (!key) return false;
        const std::u16string keyFolded = Folded(*key);
        changed.keys.emplace(keyFolded, std::nullopt);
        if (step.kind == SettingsChange::Kind::Set)
          SetRow(rows, file, sectionFolded, *section, keyFolded, *key, IniStoredValue(step.value));
        else
          RemoveRow(rows, file, sectionFolded, keyFolded);
      }
      for (int file = 0; file < 2; ++file) {
        if (!held[file]) continue;
        NoteFileExists(rows, file);
        // What the changed names hold now (a key that stood twice shows its second once the first goes).
        for (auto& [section, changed] : touched[file])
          for (auto& [key, value] : changed.keys) value = StoredValue(rows, file, section, key);
      }
      write.Commit();
      for (int file = 0; file < 2; ++file)
        if (held[file]) changed_[file] = Changed{before, std::move(touched[file])};
      return true;
    } catch (const StoreError&) {
      return Failed();
    }
  }

 private:
  // The names a change touched in one section, with what they hold after it; a section the change
  // removed holds nothing else.
  struct SectionChange {
    bool whole = false;
    std::unordered_map<std::u16string, std::optional<std::u16string>> keys;
  };
  struct Changed {
    std::shared_ptr<Lease> before;
    std::unordered_map<std::u16string, SectionChange> sections;
  };

  // The current rows of the held files, inside the change; the others as this view sees them.
  class CurrentReader final : public SettingsReader {
   public:
    CurrentReader(const SqliteSettingsView& view, Connection& rows, const bool (&held)[2])
        : view_(view), rows_(rows), held_(held) {}
    std::optional<std::u16string> Value(SettingsFile file, std::u16string_view section,
                                        std::u16string_view key) const override {
      if (!held_[Index(file)]) return view_.Value(file, section, key);
      return ReadAsTheFiles(section, key, [&](const std::u16string& folded, const std::u16string& foldedKey) {
        return StoredValue(rows_, Index(file), folded, foldedKey);
      });
    }

   private:
    const SqliteSettingsView& view_;
    Connection& rows_;
    const bool (&held_)[2];
  };

  std::optional<std::u16string> Stored(int file, const std::u16string& section, const std::u16string& key) const {
    if (const std::optional<Changed>& changed = changed_[file]) {
      if (const auto found = changed->sections.find(section); found != changed->sections.end()) {
        if (const auto value = found->second.keys.find(key); value != found->second.keys.end()) return value->second;
        if (found->second.whole) return std::nullopt;
      }
      return StoredValue(**changed->before, file, section, key);
    }
    // The call's snapshot starts at its first read.
    if (!first_) {
      first_.emplace(store_.Take());
      (*first_)->Run(kBegin);
    }
    return StoredValue(**first_, file, section, key);
  }

  SqliteSettingsStore::Impl& store_;
  mutable std::optional<Lease> first_;
  std::optional<Changed> changed_[2];
};

}  // namespace

SqliteSettingsStore::SqliteSettingsStore(const std::filesystem::path& path) : impl_(std::make_unique<Impl>(path)) {
  const std::string name = path.string();
  try {
    auto connection = std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    bool ours = false, others = false;
    {
      Query tables(*connection, "SELECT name FROM sqlite_master WHERE type = 'table'");
      while (tables.Step()) (tables.Text(0) == u"zr2_schema" ? ours : others) = true;
    }
    if (ours) {
      Query version(*connection, "SELECT MAX(version) FROM zr2_schema");
      version.Step();
      if (version.IsNull(0)) throw std::runtime_error(name + " names no schema version: it is damaged");
      if (version.Int(0) > kSchemaVersion)
        throw std::runtime_error(name + " was written by a newer zr2chat (schema " + std::to_string(version.Int(0)) +
                                 "); this one reads up to " + std::to_string(kSchemaVersion));
    } else if (others) {
      throw std::runtime_error(name + " is no zr2chat settings database: it holds tables of another program");
    }
    {
      Query journal(*connection, "PRAGMA journal_mode = WAL");
      if (!journal.Step() || journal.Text(0) != u"wal")
        throw std::runtime_error("cannot keep " + name + " in WAL mode (a file system without shared memory?)");
    }
    if (!ours) {
      connection->Exec("BEGIN IMMEDIATE");
      Query made(*connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'zr2_schema'");
      // Another process may have made it meanwhile.
      if (!made.Step()) connection->Exec(kSchema);
      connection->Exec("COMMIT");
    }
    impl_->Keep(std::move(connection));
  } catch (const StoreError& error) {
    throw std::runtime_error("cannot open the settings database " + name + ": " + error.what());
  }
}

SqliteSettingsStore::~SqliteSettingsStore() = default;

std::unique_ptr<SettingsView> SqliteSettingsStore::OpenView() { return std::make_unique<SqliteSettingsView>(*impl_); }

const std::filesystem::path& SqliteSettingsStore::Path() const { return impl_->Path(); }

StoredFiles SqliteSettingsStore::ReadAll() {
  Lease lease = impl_->Take();
  Connection& c = *lease;
  StoredFiles files;
  try {
    BeginSnapshot(c);
    {
      Query query(c, "SELECT file, byte_order_mark FROM files WHERE file IN (0, 1)");
      while (query.Step()) files[query.Int(0)].emplace().byteOrderMark = query.Int(1) != 0;
    }
    // Each section's file and place in it.
    std::unordered_map<std::int64_t, std::pair<int, size_t>> sections;
    {
      Query query(c, "SELECT id, file, name FROM sections WHERE file IN (0, 1) ORDER BY file, seq");
      while (query.Step()) {
        const int file = static_cast<int>(query.Int(1));
        if (!files[file]) continue;
        sections[query.Int(0)] = {file, files[file]->sections.size()};
        files[file]->sections.push_back({query.Text(2), {}});
      }
    }
    Query query(c, "SELECT section, key, value FROM entries ORDER BY section, seq");
    while (query.Step())
      if (const auto section = sections.find(query.Int(0)); section != sections.end())
        files[section->second.first]->sections[section->second.second].entries.push_back({query.Text(1), query.Text(2)});
  } catch (const StoreError& error) {
    throw std::runtime_error("cannot read " + Path().string() + ": " + error.what());
  }
  return files;
}

void SqliteSettingsStore::ReplaceAll(const StoredFiles& files) {
  try {
    WriteTransaction write(*impl_);
    Connection& c = write.connection();
    c.Exec("DELETE FROM entries; DELETE FROM sections; DELETE FROM files;");
    for (int index = 0; index < 2; ++index) {
      if (!files[index]) continue;
      const StoredFile& file = *files[index];
      {
        Query add(c, kAddFile);
        add.Bind(1, index).Bind(2, file.byteOrderMark ? 1 : 0);
        Run(add);
      }
      std::unordered_set<std::u16string> seen;
      std::int64_t sectionSeq = 0;
      for (const StoredFile::Section& section : file.sections) {
        std::u16string folded = Folded(section.name);
        if (!seen.insert(folded).second) continue;
        const std::int64_t id = AddSection(c, index, folded, section.name, ++sectionSeq);
        std::int64_t entrySeq = 0;
        for (const StoredFile::Entry& entry : section.entries)
          AddEntry(c, id, Folded(entry.key), entry.key, entry.value, ++entrySeq);
      }
    }
    write.Commit();
  } catch (const StoreError& error) {
    throw std::runtime_error("cannot write " + Path().string() + ": " + error.what());
  }
}

}  // namespace zr2
