/*
 * Keeps room entries in an SQLite table through one connection, with every public call serialized
 * by a mutex because the handle is opened without SQLite's own locking. The constructor opens the
 * file, turns on write-ahead logging and the busy wait, and creates the table and its index if
 * missing, closing the handle on any failure. Append inserts and trims in one transaction, Since
 * reads a room's entries above an id, and Replace rewrites one body in place. Statement wraps a
 * prepared statement, binding parameters and turning step errors into std::runtime_error.
 */
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

#include "live/RoomHistory.h"

namespace zr2live {
namespace {

// Waits for the settings' changes, which write to the same database.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS zr2_room_entries(id INTEGER PRIMARY KEY AUTOINCREMENT, room TEXT NOT NULL,
                                            body TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS zr2_room_entries_by_room ON zr2_room_entries(room, id);
)sql";

class Sqlite final : public RoomHistory {
 public:
  explicit Sqlite(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A null handle means SQLite could not even allocate one, so there is no message to read.
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      // A failed open can still leave a handle that must be closed.
      sqlite3_close(db_);
      throw std::runtime_error("cannot open the room history in " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
      // In the settings' write-ahead log; a history may lose its last entries to a power cut, and
      // a roll need not wait for the disk.
      Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
      Exec(kSchema);
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~Sqlite() override { sqlite3_close(db_); }

  void Append(Entry& entry) override {
    std::lock_guard lock(mutex_);
    // IMMEDIATE takes the write lock before the insert, waiting up to kBusyTimeoutMs, so the
    // insert and the trim are not refused halfway by a writer of the settings.
    Exec("BEGIN IMMEDIATE");
    try {
      const std::string body = DumpJson(entry.body);
      Statement insert(db_, "INSERT INTO zr2_room_entries(room, body) VALUES(?1, ?2)");
      insert.Text(1, entry.room).Text(2, body).Done();
      entry.id = sqlite3_last_insert_rowid(db_);
      // The subquery finds the id kKeptEntries places below the newest. With ids 1..501 it yields
      // 1, and only id 1 is deleted. With 500 or fewer entries it yields NULL, and `id <= NULL`
      // deletes nothing.
      Statement trim(db_,
                     "DELETE FROM zr2_room_entries WHERE room = ?1 AND id <= (SELECT id FROM zr2_room_entries "
                     "WHERE room = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)");
      trim.Text(1, entry.room).Int(2, kKeptEntries).Done();
      Exec("COMMIT");
    } catch (...) {
      // The rollback's own result is ignored so that the original error is the one rethrown.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      // An id of 0 tells the caller the entry was not kept.
      entry.id = 0;
      throw;
    }
  }

  std::vector<Entry> Since(const std::string& room, std::int64_t after) override {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT id, body FROM zr2_room_entries WHERE room = ?1 AND id > ?2 ORDER BY id");
    select.Text(1, room).Int(2, after);
    std::vector<Entry> entries;
    while (select.Step()) {
      Entry entry{sqlite3_column_int64(select.get(), 0), room, {}};
      // With exceptions off, a body that does not parse becomes a discarded value instead of
      // failing the whole read.
      entry.body = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1)), nullptr, false);
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  bool Replace(const Entry& entry) override {
    std::lock_guard lock(mutex_);
    Statement update(db_, "UPDATE zr2_room_entries SET body = ?3 WHERE room = ?1 AND id = ?2");
    update.Text(1, entry.room).Int(2, entry.id).Text(3, DumpJson(entry.body)).Done();
    // The count is for the last statement on this connection, which the mutex guarantees is this
    // UPDATE.
    return sqlite3_changes(db_) > 0;
  }

  std::string Describe() const override { return "SQLite " + path_; }

 private:
  class Statement {
   public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
      if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("room history: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Text(int at, const std::string& text) {
      // With SQLITE_TRANSIENT, SQLite copies the bytes, so the bound string need not outlive the
      // call.
      sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      return *this;
    }
    Statement& Int(int at, std::int64_t value) {
      sqlite3_bind_int64(statement_, at, value);
      return *this;
    }
    bool Step() {
      const int status = sqlite3_step(statement_);
      if (status == SQLITE_ROW) return true;
      if (status != SQLITE_DONE) throw std::runtime_error(std::string("room history: ") + sqlite3_errmsg(db_));
      return false;
    }
    // Used for statements that return no rows; a row, if any, is ignored.
    void Done() { Step(); }
    sqlite3_stmt* get() const { return statement_; }

   private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
  };

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw std::runtime_error("room history: " + message);
    }
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;  // one connection, one call at a time
};

}  // namespace

std::unique_ptr<RoomHistory> SqliteHistory(const std::string& path) { return std::make_unique<Sqlite>(path); }

}  // namespace zr2live
