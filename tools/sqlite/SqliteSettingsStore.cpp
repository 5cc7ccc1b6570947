#include "sqlite/SqliteSettingsStore.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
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
// Changes that wait while one is made join its transaction, up to this many in one commit.
constexpr size_t kBatchLimit = 64;
// Once the write-ahead log holds this much, it is checkpointed and emptied when this process holds
// no snapshot (or at once past twice as much), and a log the database restarts by itself is cut
// back to it. Frames are a page of 4 KiB and a header.
constexpr std::int64_t kCheckpointBytes = 1 << 20;
constexpr int kCheckpointFrames = kCheckpointBytes / (4096 + 24);
// How long a checkpoint waits for other snapshots to end; it holds off writers meanwhile.
constexpr int kCheckpointPatienceMs = 200;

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
  kSetFirstValue,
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
  kSavepoint,
  kReleaseSavepoint,
  kRollbackToSavepoint,
  kDataVersion,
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
    "UPDATE entries SET value = ?4 WHERE id = (SELECT e.id FROM sections s JOIN entries e ON e.section = s.id"
    " WHERE s.file = ?1 AND s.folded = ?2 AND e.folded = ?3 ORDER BY e.seq LIMIT 1)",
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
    "SAVEPOINT change",
    "RELEASE change",
    "ROLLBACK TO change",
    "PRAGMA data_version",
};

// What the connections of one store share about the log: its frames as the last commit of this
// process left them, and the snapshots this process holds.
struct LogState {
  std::atomic<int> frames = 0;
  std::atomic<int> snapshots = 0;
  std::atomic<bool> checkpointing = false;
};

int NoteLogFrames(void* state, sqlite3*, const char*, int frames) {
  static_cast<LogState*>(state)->frames = frames;
  return SQLITE_OK;
}

class Connection {
 public:
  Connection(const std::filesystem::path& path, int flags, LogState& log) {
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
      Exec(("PRAGMA journal_size_limit = " + std::to_string(kCheckpointBytes)).c_str());
    } catch (const StoreError&) {
      // A file that is no database fails here already; no destructor closes it.
      sqlite3_close_v2(db_);
      throw;
    }
    // In place of the automatic checkpoint after each commit, which the committing call's own
    // snapshots would starve: see Checkpoint.
    sqlite3_wal_hook(db_, NoteLogFrames, &log);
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

  // Copies the log into the database and empties it, waiting a little for snapshots of others to
  // end; true when done.
  bool Checkpoint() {
    sqlite3_busy_timeout(db_, kCheckpointPatienceMs);
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    return rc == SQLITE_OK;
  }

  // For the pool: ends a transaction left open; false when the connection cannot be reused.
  bool Release() {
    if (!InTransaction()) return true;
    try {
      Run(kRollback);
      return true;
    } catch (const StoreError&) {
      return false;
    }
  }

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

// The rows through one connection's prepared statements.
class SqliteRows final : public SettingsRows {
 public:
  explicit SqliteRows(Connection& c) : c_(c) {}

  std::optional<std::u16string> Value(int file, std::u16string_view section, std::u16string_view key) override {
    Query query(c_, kValue);
    query.Bind(1, file).Bind(2, section).Bind(3, key);
    if (!query.Step()) return std::nullopt;
    return query.Text(0);
  }
  std::optional<std::int64_t> FindSection(int file, std::u16string_view folded) override {
    Query query(c_, kFindSection);
    query.Bind(1, file).Bind(2, folded);
    if (!query.Step()) return std::nullopt;
    return query.Int(0);
  }
  std::int64_t AddSection(int file, std::u16string_view folded, std::u16string_view name) override {
    const std::int64_t seq = NextSeq(kNextSectionSeq, file);
    Query query(c_, kAddSection);
    query.Bind(1, file).Bind(2, folded).Bind(3, name).Bind(4, seq);
    query.Step();
    return sqlite3_last_insert_rowid(c_.db());
  }
  std::optional<std::int64_t> FindEntry(std::int64_t section, std::u16string_view folded) override {
    Query query(c_, kFindEntry);
    query.Bind(1, section).Bind(2, folded);
    if (!query.Step()) return std::nullopt;
    return query.Int(0);
  }
  void AddEntry(std::int64_t section, std::u16string_view folded, std::u16string_view key,
                std::u16string_view value) override {
    const std::int64_t seq = NextSeq(kNextEntrySeq, section);
    Query query(c_, kAddEntry);
    query.Bind(1, section).Bind(2, folded).Bind(3, key).Bind(4, value).Bind(5, seq);
    query.Step();
  }
  bool SetFirstValue(int file, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) override {
    Query query(c_, kSetFirstValue);
    query.Bind(1, file).Bind(2, section).Bind(3, key).Bind(4, value);
    query.Step();
    return sqlite3_changes(c_.db()) > 0;
  }
  void RemoveEntry(std::int64_t entry) override { RunOn(kRemoveEntry, entry); }
  void RemoveSection(std::int64_t section) override {
    RunOn(kRemoveEntries, section);
    RunOn(kRemoveSection, section);
  }
  void NoteFileExists(int file) override {
    Query known(c_, kFileKnown);
    known.Bind(1, file);
    if (known.Step()) return;
    Query any(c_, kAnySection);
    any.Bind(1, file);
    if (any.Step()) AddFile(file, false);
  }

  void Clear() override { c_.Exec("DELETE FROM entries; DELETE FROM sections; DELETE FROM files;"); }
  void AddFile(int file, bool byteOrderMark) override {
    Query add(c_, kAddFile);
    add.Bind(1, file).Bind(2, byteOrderMark ? 1 : 0);
    add.Step();
  }
  void ReadFiles(const std::function<void(int, bool)>& row) override {
    Query query(c_, "SELECT file, byte_order_mark FROM files");
    while (query.Step()) row(static_cast<int>(query.Int(0)), query.Int(1) != 0);
  }
  void ReadSections(const std::function<void(std::int64_t, int, std::u16string)>& row) override {
    Query query(c_, "SELECT id, file, name FROM sections ORDER BY file, seq");
    while (query.Step()) row(query.Int(0), static_cast<int>(query.Int(1)), query.Text(2));
  }
  void ReadEntries(const std::function<void(std::int64_t, std::u16string, std::u16string)>& row) override {
    Query query(c_, "SELECT section, key, value FROM entries ORDER BY section, seq");
    while (query.Step()) row(query.Int(0), query.Text(1), query.Text(2));
  }

 private:
  std::int64_t NextSeq(Sql sql, std::int64_t owner) {
    Query query(c_, sql);
    query.Bind(1, owner);
    query.Step();
    return query.Int(0);
  }
  void RunOn(Sql sql, std::int64_t id) {
    Query query(c_, sql);
    query.Bind(1, id);
    query.Step();
  }

  Connection& c_;
};

// The sections a change read and wrote (file and folded name), or that it read or replaced
// everything; learnt from the rows it asked for.
struct Touched {
  std::set<std::pair<int, std::u16string>> read, written;
  bool everything = false;
};

// The rows of a change inside a batch, noting what it touches.
class TrackedRows final : public SettingsRows {
 public:
  explicit TrackedRows(Connection& c) : rows_(c) {}
  const Touched& touched() const { return touched_; }

  std::optional<std::u16string> Value(int file, std::u16string_view section, std::u16string_view key) override {
    touched_.read.emplace(file, section);
    return rows_.Value(file, section, key);
  }
  std::optional<std::int64_t> FindSection(int file, std::u16string_view folded) override {
    touched_.read.emplace(file, folded);
    const std::optional<std::int64_t> id = rows_.FindSection(file, folded);
    if (id) sections_.insert_or_assign(*id, std::pair(file, std::u16string(folded)));
    return id;
  }
  std::int64_t AddSection(int file, std::u16string_view folded, std::u16string_view name) override {
    touched_.written.emplace(file, folded);
    const std::int64_t id = rows_.AddSection(file, folded, name);
    sections_.insert_or_assign(id, std::pair(file, std::u16string(folded)));
    return id;
  }
  std::optional<std::int64_t> FindEntry(std::int64_t section, std::u16string_view folded) override {
    const std::optional<std::int64_t> id = rows_.FindEntry(section, folded);
    if (id) entries_.insert_or_assign(*id, section);
    return id;
  }
  void AddEntry(std::int64_t section, std::u16string_view folded, std::u16string_view key,
                std::u16string_view value) override {
    Wrote(section);
    rows_.AddEntry(section, folded, key, value);
  }
  bool SetFirstValue(int file, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) override {
    touched_.written.emplace(file, section);
    return rows_.SetFirstValue(file, section, key, value);
  }
  void RemoveEntry(std::int64_t entry) override {
    if (const auto found = entries_.find(entry); found != entries_.end())
      Wrote(found->second);
    else
      touched_.everything = true;
    rows_.RemoveEntry(entry);
  }
  void RemoveSection(std::int64_t section) override {
    Wrote(section);
    rows_.RemoveSection(section);
  }
  void NoteFileExists(int file) override { rows_.NoteFileExists(file); }

  void Clear() override {
    touched_.everything = true;
    rows_.Clear();
  }
  void AddFile(int file, bool byteOrderMark) override {
    touched_.everything = true;
    rows_.AddFile(file, byteOrderMark);
  }
  void ReadFiles(const std::function<void(int, bool)>& row) override {
    touched_.everything = true;
    rows_.ReadFiles(row);
  }
  void ReadSections(const std::function<void(std::int64_t, int, std::u16string)>& row) override {
    touched_.everything = true;
    rows_.ReadSections(row);
  }
  void ReadEntries(const std::function<void(std::int64_t, std::u16string, std::u16string)>& row) override {
    touched_.everything = true;
    rows_.ReadEntries(row);
  }

 private:
  void Wrote(std::int64_t section) {
    if (const auto found = sections_.find(section); found != sections_.end())
      touched_.written.insert(found->second);
    else
      touched_.everything = true;
  }

  SqliteRows rows_;
  Touched touched_;
  std::unordered_map<std::int64_t, std::pair<int, std::u16string>> sections_;
  std::unordered_map<std::int64_t, std::int64_t> entries_;
};

// The database's own counter of commits by others (PRAGMA data_version), asked on a connection
// that never writes, so that it counts everyone's; a snapshot taken while it held still belongs to
// that count, and reads the values kept for it.
class CommitCounter {
 public:
  explicit CommitCounter(std::unique_ptr<Connection> watcher) : watcher_(std::move(watcher)) {}
  std::int64_t Now() {
    std::lock_guard lock(mutex_);
    Query version(*watcher_, kDataVersion);
    version.Step();
    return version.Int(0);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<Connection> watcher_;
};

}  // namespace

class SqliteSettingsStore::Impl final : public RowSource {
 public:
  explicit Impl(std::filesystem::path path) : path_(std::move(path)) {}

  std::unique_ptr<RowSnapshot> Snapshot() override;
  // One writer at a time holds the whole database, whatever the files.
  std::unique_ptr<RowChange> BeginChange(const bool (&held)[2], Holding holding) override;

  using Lease = ConnectionPool<Connection>::Lease;

  Lease Take() {
    // Without CREATE: a database removed while the store is open is an error, not a new empty one.
    return pool_.Take([&] { return std::make_unique<Connection>(path_, SQLITE_OPEN_READWRITE, log); });
  }
  void Keep(std::unique_ptr<Connection> connection) { pool_.Give(std::move(connection)); }

  const std::filesystem::path& Path() const { return path_; }

  // After a commit or a snapshot of this process ended: the log is checkpointed on connection once
  // it is long, when no snapshot of this process stands in the way, or past twice the length at
  // once. Snapshots of other processes end soon, as no snapshot waits for a change's turn.
  void KeepLogShort(Connection& connection) {
    const int frames = log.frames;
    if (frames < kCheckpointFrames || (log.snapshots > 0 && frames < 2 * kCheckpointFrames)) return;
    if (connection.InTransaction() || log.checkpointing.exchange(true)) return;
    if (connection.Checkpoint()) log.frames = 0;
    log.checkpointing = false;
  }

  // The write transaction that changes arriving together share; used by whoever holds the turn.
  struct Batch {
    explicit Batch(Lease lease) : lease(std::move(lease)) {}
    Lease lease;
    std::shared_ptr<BatchOutcome> outcome = std::make_shared<BatchOutcome>();
    size_t changes = 0;
    // What its changes touched.
    Touched touched;
  };

  // The open batch, begun when there is none.
  Batch& OpenBatch() {
    if (!batch) {
      Lease lease = Take();
      lease->Run(kBeginImmediate);
      batch.emplace(std::move(lease));
    }
    return *batch;
  }

  // Commits the open batch (one sync for all its changes) and tells its changes how it went.
  void SettleBatch() {
    Batch open = std::move(*batch);
    batch.reset();
    if (open.changes == 0) {
      if (!open.lease->Release()) open.lease.Discard();
      return;
    }
    std::string error;
    std::vector<std::shared_ptr<RowSnapshot>> found;
    try {
      open.lease->Run(kCommit);
    } catch (const StoreError& failed) {
      error = failed.what();
      if (!open.lease->Release()) open.lease.Discard();
    }
    if (error.empty()) {
      ++commits;
      changes += static_cast<std::int64_t>(open.changes);
      KeepLogShort(*open.lease);
      // Taken before any other change of this process can commit.
      for (size_t i = 0; i < open.changes; ++i) {
        try {
          found.push_back(Snapshot());
        } catch (const StoreError&) {
          found.push_back(nullptr);  // the view takes one when it reads
        }
      }
    }
    open.outcome->Tell(std::move(error), false, std::move(found));
  }

  // The open batch failed as a whole: none of its changes is made.
  void AbandonBatch(const std::string& error) {
    Batch open = std::move(*batch);
    batch.reset();
    if (!open.lease->Release()) open.lease.Discard();
    open.outcome->Tell(error);
  }

  // Ends a change's turn: to a change waiting for it, which joins the open batch, or else the
  // batch is committed now.
  void EndTurn() {
    if (batch) {
      // The batch is the next holder's from here.
      if (batch->changes < kBatchLimit && writers.HandOver()) return;
      SettleBatch();
    }
    writers.Give();
  }

  Turns writers;
  LogState log;
  std::optional<Batch> batch;
  // Made once the database is open.
  std::unique_ptr<CommitCounter> counter;
  ReadCache cache;
  std::atomic<std::int64_t> commits = 0, changes = 0;

 private:
  std::filesystem::path path_;
  ConnectionPool<Connection> pool_{kIdleConnections};
};

namespace {

using Lease = SqliteSettingsStore::Impl::Lease;

// A read transaction whose snapshot is taken now.
void BeginSnapshot(Connection& c) {
  c.Run(kBegin);
  Query pin(c, kPin);
  pin.Step();
}

// One change, made inside the open batch under a savepoint of its own: a change refused or failed
// is rolled back alone. A change whose writes would land in what an earlier change of the batch
// touched (whose view reads the batch's result) is rolled back and begun again in the next batch.
class SqliteChange final : public RowChange {
 public:
  SqliteChange(SqliteSettingsStore::Impl& store, bool alone) : store_(store), alone_(alone) {
    if (!store.writers.Take(std::chrono::milliseconds(kBusyTimeoutMs)))
      throw StoreError("the settings database is busy");
    try {
      // Replacing everything commits alone.
      if (alone && store.batch && store.batch->changes > 0) store.SettleBatch();
      Connection& c = *store.OpenBatch().lease;
      c.Run(kSavepoint);
      savepoint_ = true;
      rows_.emplace(c);
    } catch (const StoreError&) {
      End();
      throw;
    }
  }
  ~SqliteChange() override {
    if (turn_) End();
  }
  SqliteChange(const SqliteChange&) = delete;
  SqliteChange& operator=(const SqliteChange&) = delete;

  SettingsRows& Rows() override { return *rows_; }
  bool CommitsTogether() const override { return true; }
  std::shared_ptr<RowSnapshot> Committed() override { return found_; }

  void Commit() override {
    SqliteSettingsStore::Impl::Batch& batch = *store_.batch;
    const Touched& mine = rows_->touched();
    if (batch.changes > 0 && Overlaps(mine, batch.touched)) {
      // The earlier changes are committed first, so that this one begins a batch of its own.
      RollBackOwn();
      if (store_.batch) store_.SettleBatch();
      End();
      throw LocksOutOfOrder({});
    }
    batch.lease->Run(kReleaseSavepoint);
    savepoint_ = false;
    const size_t index = batch.changes++;
    batch.touched.read.insert(mine.read.begin(), mine.read.end());
    batch.touched.written.insert(mine.written.begin(), mine.written.end());
    batch.touched.everything = batch.touched.everything || mine.everything;
    const std::shared_ptr<BatchOutcome> outcome = batch.outcome;
    if (alone_ || mine.everything) store_.SettleBatch();
    End();
    // Answered once the batch's commit is on disk.
    outcome->Wait();
    found_ = outcome->found[index];
  }

 private:
  // Writes of this change into what earlier changes touched, or a change of everything beside others.
  static bool Overlaps(const Touched& mine, const Touched& earlier) {
    if (mine.everything || earlier.everything) return true;
    for (const auto& section : mine.written)
      if (earlier.read.count(section) != 0 || earlier.written.count(section) != 0) return true;
    return false;
  }

  // Rolls back what this change left and ends its turn.
  void End() {
    RollBackOwn();
    turn_ = false;
    store_.EndTurn();
  }
  // A failure to roll back fails the whole batch.
  void RollBackOwn() {
    if (savepoint_) {
      savepoint_ = false;
      try {
        Connection& c = *store_.batch->lease;
        c.Run(kRollbackToSavepoint);
        c.Run(kReleaseSavepoint);
      } catch (const StoreError& error) {
        store_.AbandonBatch(error.what());
      }
    }
  }

  SqliteSettingsStore::Impl& store_;
  const bool alone_;
  bool turn_ = true;
  bool savepoint_ = false;
  std::optional<TrackedRows> rows_;
  std::shared_ptr<RowSnapshot> found_;
};

class SqliteSnapshot final : public RowSnapshot {
 public:
  explicit SqliteSnapshot(SqliteSettingsStore::Impl& store)
      : store_(store), lease_(store.Take()), plain_(*lease_), rows_(plain_) {
    ++store_.log.snapshots;
    try {
      CommitCounter* counter = store.counter.get();
      const std::int64_t count = counter != nullptr ? counter->Now() : 0;
      BeginSnapshot(*lease_);
      if (counter != nullptr && counter->Now() == count) rows_.Use(&store.cache, std::to_string(count));
    } catch (const StoreError&) {
      --store_.log.snapshots;
      throw;
    }
  }
  ~SqliteSnapshot() override {
    --store_.log.snapshots;
    if (!lease_->Release()) {
      lease_.Discard();
      return;
    }
    store_.KeepLogShort(*lease_);
  }
  SqliteSnapshot(const SqliteSnapshot&) = delete;
  SqliteSnapshot& operator=(const SqliteSnapshot&) = delete;
  SettingsRows& Rows() override { return rows_; }

 private:
  SqliteSettingsStore::Impl& store_;
  Lease lease_;
  SqliteRows plain_;
  CachedRows rows_;
};

}  // namespace

SqliteSettingsStore::SqliteSettingsStore(const std::filesystem::path& path)
    : DatabaseSettingsStore(std::make_unique<Impl>(path)) {
  const std::string name = path.string();
  try {
    auto connection = std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, impl().log);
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
    impl().Keep(std::move(connection));
    impl().counter = std::make_unique<CommitCounter>(
        std::make_unique<Connection>(path, SQLITE_OPEN_READONLY, impl().log));
  } catch (const StoreError& error) {
    throw std::runtime_error("cannot open the settings database " + name + ": " + error.what());
  }
}

std::unique_ptr<RowSnapshot> SqliteSettingsStore::Impl::Snapshot() { return std::make_unique<SqliteSnapshot>(*this); }

// One writer at a time holds the whole database, whatever a change asks for.
std::unique_ptr<RowChange> SqliteSettingsStore::Impl::BeginChange(const bool (&)[2], Holding holding) {
  return std::make_unique<SqliteChange>(*this, holding == Holding::Everything);
}

SqliteSettingsStore::Impl& SqliteSettingsStore::impl() const { return static_cast<Impl&>(Source()); }

const std::filesystem::path& SqliteSettingsStore::Path() const { return impl().Path(); }

std::string SqliteSettingsStore::Name() const { return impl().Path().string(); }

SqliteSettingsStore::Commits SqliteSettingsStore::CommitsMade() const {
  return {impl().commits.load(), impl().changes.load()};
}

int SqliteSettingsStore::WaitingChanges() const { return impl().writers.Waiting(); }

}  // namespace zr2
