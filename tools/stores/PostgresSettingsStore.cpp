#include "PostgresSettingsStore.h"

#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace zr2 {
namespace {

// Connections kept open for later calls; more are opened while more calls run at once.
constexpr size_t kIdleConnections = 16;
// Names whose last read is kept for reads while the server is away; all forgotten when full.
constexpr size_t kRememberedNames = 4096;
// A statement over this is cancelled by the server, a wait for a lock included.
constexpr const char* kStatementTimeout = "2000";
// How long a connection may take to be made, in seconds.
constexpr const char* kConnectTimeout = "2";
// The first key of this program's advisory locks. In kLockSpace the second is the file: a change
// holds its files shared and a replacement of everything exclusive; kSchemaLock guards the tables'
// making. In kSectionLockSpace it is a hash of a file's section, which a change holds while it
// reads or writes the section; in kAddSectionSpace the file, held while a section is added to it.
constexpr int kLockSpace = 0x7a7232;
constexpr int kSectionLockSpace = kLockSpace + 1;
constexpr int kAddSectionSpace = kLockSpace + 2;
constexpr int kSchemaLock = 100;

// The layouts in order: migrations[v] takes a database from version v to v + 1.
constexpr const char* kMigrations[PostgresSettingsStore::kSchemaVersion] = {
    R"sql(
CREATE TABLE zr2_files(file INTEGER PRIMARY KEY, byte_order_mark BOOLEAN NOT NULL DEFAULT FALSE);
CREATE TABLE zr2_sections(id BIGSERIAL PRIMARY KEY, file INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,
                          seq BIGINT NOT NULL, UNIQUE(file, folded), UNIQUE(file, seq));
CREATE TABLE zr2_entries(id BIGSERIAL PRIMARY KEY,
                         section BIGINT NOT NULL REFERENCES zr2_sections(id) ON DELETE CASCADE,
                         folded TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, seq BIGINT NOT NULL,
                         UNIQUE(section, seq));
CREATE INDEX zr2_entries_by_key ON zr2_entries(section, folded, seq);
)sql",
};

enum Sql {
  kValue,
  kFindSection,
  kAddSection,
  kFindEntry,
  kAddEntry,
  kSetFirstValue,
  kRemoveEntry,
  kRemoveSection,
  kNoteFile,
  kAddFile,
  kLock,
  kLockShared,
  kSqlCount
};

constexpr const char* kSqlText[kSqlCount] = {
    "SELECT e.value FROM zr2_sections s JOIN zr2_entries e ON e.section = s.id"
    " WHERE s.file = $1 AND s.folded = $2 AND e.folded = $3 ORDER BY e.seq LIMIT 1",
    "SELECT id FROM zr2_sections WHERE file = $1 AND folded = $2",
    "INSERT INTO zr2_sections(file, folded, name, seq)"
    " SELECT $1, $2, $3, COALESCE(MAX(seq), 0) + 1 FROM zr2_sections WHERE file = $1 RETURNING id",
    "SELECT id FROM zr2_entries WHERE section = $1 AND folded = $2 ORDER BY seq LIMIT 1",
    "INSERT INTO zr2_entries(section, folded, key, value, seq)"
    " SELECT $1, $2, $3, $4, COALESCE(MAX(seq), 0) + 1 FROM zr2_entries WHERE section = $1",
    "UPDATE zr2_entries SET value = $4 WHERE id = (SELECT e.id FROM zr2_sections s JOIN zr2_entries e"
    " ON e.section = s.id WHERE s.file = $1 AND s.folded = $2 AND e.folded = $3 ORDER BY e.seq LIMIT 1)",
    "DELETE FROM zr2_entries WHERE id = $1",
    "DELETE FROM zr2_sections WHERE id = $1",
    "INSERT INTO zr2_files(file) SELECT $1 WHERE EXISTS (SELECT 1 FROM zr2_sections WHERE file = $1)"
    " ON CONFLICT DO NOTHING",
    "INSERT INTO zr2_files(file, byte_order_mark) VALUES($1, $2)",
    "SELECT pg_advisory_xact_lock($1, $2)",
    "SELECT pg_advisory_xact_lock_shared($1, $2)",
};

// Texts go as UTF-8; a text PostgreSQL cannot hold (a NUL, half a surrogate pair) is refused
// rather than changed.
std::string ToUtf8(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) ++i;
    else if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) throw StoreError("a text the database cannot hold");
  }
  return platform::TextToUtf8(text);
}

std::u16string FromUtf8(const char* text) {
  std::optional<std::u16string> decoded = platform::Utf8ToText(text);
  if (!decoded) throw StoreError("the database gave a text that is not UTF-8");
  return std::move(*decoded);
}

std::int64_t ToInt(const char* text) {
  std::int64_t value = 0;
  const std::string_view digits(text);
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc())
    throw StoreError("the database gave no number");
  return value;
}

// libpq's message without its trailing line break.
std::string Message(const char* text) {
  std::string message(text != nullptr ? text : "");
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "the database failed" : message;
}

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  Result& operator=(Result&&) = delete;

  int Rows() const { return PQntuples(result_); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  const char* Text(int row, int column) const { return PQgetvalue(result_, row, column); }
  std::int64_t Int(int row, int column) const { return ToInt(Text(row, column)); }
  std::u16string Utf16(int row, int column) const { return FromUtf8(Text(row, column)); }
  // Rows an UPDATE or DELETE touched.
  std::int64_t Changed() const { return ToInt(PQcmdTuples(result_)); }

 private:
  PGresult* result_;
};

// A statement's parameters as text.
class Params {
 public:
  Params& Add(std::int64_t value) {
    texts_.push_back(std::to_string(value));
    return *this;
  }
  Params& Add(std::u16string_view text) {
    texts_.push_back(ToUtf8(text));
    return *this;
  }
  Params& Add(bool value) {
    texts_.emplace_back(value ? "true" : "false");
    return *this;
  }
  std::vector<const char*> Pointers() const {
    std::vector<const char*> pointers;
    for (const std::string& text : texts_) pointers.push_back(text.c_str());
    return pointers;
  }

 private:
  std::vector<std::string> texts_;
};

class Connection {
 public:
  explicit Connection(const std::string& uri) {
    // The URI's own settings come after ours and win.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {kConnectTimeout, "zr2chat", uri.c_str(), nullptr};
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
      const std::string message = Message(PQerrorMessage(connection_));
      PQfinish(connection_);
      throw StoreError(message);
    }
    // The server's notices (a connection it ends, say) are the store's failures to tell, not lines on stderr.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    try {
      Exec(std::string("SET client_encoding = 'UTF8'; SET statement_timeout = ") + kStatementTimeout);
    } catch (const StoreError&) {
      PQfinish(connection_);
      throw;
    }
  }
  ~Connection() { PQfinish(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Statements without parameters, one or several.
  Result Exec(const std::string& sql) { return Check(PQexec(connection_, sql.c_str())); }
  Result Exec(const std::string& sql, const Params& params) {
    const std::vector<const char*> values = params.Pointers();
    return Check(PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                              nullptr, nullptr, 0));
  }

  // Prepared on first use on this connection.
  Result Run(Sql sql, const Params& params) {
    const std::string name = "zr2_" + std::to_string(static_cast<int>(sql));
    if (!prepared_[sql]) {
      Check(PQprepare(connection_, name.c_str(), kSqlText[sql], 0, nullptr));
      prepared_[sql] = true;
    }
    const std::vector<const char*> values = params.Pointers();
    return Check(PQexecPrepared(connection_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                nullptr, 0));
  }

  bool Broken() const { return PQstatus(connection_) != CONNECTION_OK; }

  // For the pool: ends a transaction left open; false when the connection cannot be reused.
  bool Release() {
    if (Broken()) return false;
    if (PQtransactionStatus(connection_) == PQTRANS_IDLE) return true;
    try {
      Exec("ROLLBACK");
    } catch (const StoreError&) {
      return false;
    }
    return PQtransactionStatus(connection_) == PQTRANS_IDLE;
  }

 private:
  Result Check(PGresult* raw) {
    Result result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw StoreError(Message(raw != nullptr ? PQresultErrorMessage(raw) : PQerrorMessage(connection_)));
    return result;
  }

  PGconn* connection_ = nullptr;
  std::array<bool, kSqlCount> prepared_ = {};
};

class PostgresRows final : public SettingsRows {
 public:
  // In a change, each section is held (until the commit) before it is first read or written, so
  // that changes of different sections, such as two rooms', run side by side and changes of one
  // section one after the other. A change reads the library's file before the host's, so two
  // changes never wait for each other in a circle.
  enum class Locking { None, Sections };
  PostgresRows(Connection& c, Locking locking) : c_(c), locking_(locking) {}

  std::optional<std::u16string> Value(int file, std::u16string_view section, std::u16string_view key) override {
    Hold(file, section);
    const Result result = c_.Run(kValue, Params().Add(std::int64_t{file}).Add(section).Add(key));
    if (result.Rows() == 0) return std::nullopt;
    return result.Utf16(0, 0);
  }
  std::optional<std::int64_t> FindSection(int file, std::u16string_view folded) override {
    Hold(file, folded);
    return Id(c_.Run(kFindSection, Params().Add(std::int64_t{file}).Add(folded)));
  }
  std::int64_t AddSection(int file, std::u16string_view folded, std::u16string_view name) override {
    Hold(file, folded);
    // The new section's place follows the file's last one: added one at a time.
    if (locking_ == Locking::Sections) c_.Run(kLock, Params().Add(std::int64_t{kAddSectionSpace}).Add(std::int64_t{file}));
    return c_.Run(kAddSection, Params().Add(std::int64_t{file}).Add(folded).Add(name)).Int(0, 0);
  }
  std::optional<std::int64_t> FindEntry(std::int64_t section, std::u16string_view folded) override {
    return Id(c_.Run(kFindEntry, Params().Add(section).Add(folded)));
  }
  void AddEntry(std::int64_t section, std::u16string_view folded, std::u16string_view key,
                std::u16string_view value) override {
    c_.Run(kAddEntry, Params().Add(section).Add(folded).Add(key).Add(value));
  }
  bool SetFirstValue(int file, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) override {
    Hold(file, section);
    return c_.Run(kSetFirstValue, Params().Add(std::int64_t{file}).Add(section).Add(key).Add(value)).Changed() > 0;
  }
  void RemoveEntry(std::int64_t entry) override { c_.Run(kRemoveEntry, Params().Add(entry)); }
  void RemoveSection(std::int64_t section) override { c_.Run(kRemoveSection, Params().Add(section)); }
  void NoteFileExists(int file) override { c_.Run(kNoteFile, Params().Add(std::int64_t{file})); }

  void Clear() override { c_.Exec("DELETE FROM zr2_entries; DELETE FROM zr2_sections; DELETE FROM zr2_files"); }
  void AddFile(int file, bool byteOrderMark) override {
    c_.Run(kAddFile, Params().Add(std::int64_t{file}).Add(byteOrderMark));
  }
  void ReadFiles(const std::function<void(int, bool)>& row) override {
    const Result result = c_.Exec("SELECT file, byte_order_mark FROM zr2_files");
    for (int i = 0; i < result.Rows(); ++i)
      row(static_cast<int>(result.Int(i, 0)), std::string_view(result.Text(i, 1)) == "t");
  }
  void ReadSections(const std::function<void(std::int64_t, int, std::u16string)>& row) override {
    const Result result = c_.Exec("SELECT id, file, name FROM zr2_sections ORDER BY file, seq");
    for (int i = 0; i < result.Rows(); ++i) row(result.Int(i, 0), static_cast<int>(result.Int(i, 1)), result.Utf16(i, 2));
  }
  void ReadEntries(const std::function<void(std::int64_t, std::u16string, std::u16string)>& row) override {
    const Result result = c_.Exec("SELECT section, key, value FROM zr2_entries ORDER BY section, seq");
    for (int i = 0; i < result.Rows(); ++i) row(result.Int(i, 0), result.Utf16(i, 1), result.Utf16(i, 2));
  }

 private:
  static std::optional<std::int64_t> Id(const Result& result) {
    if (result.Rows() == 0) return std::nullopt;
    return result.Int(0, 0);
  }

  void Hold(int file, std::u16string_view folded) {
    if (locking_ != Locking::Sections) return;
    // FNV-1a, the same in every build of every instance. A hash that two sections share only makes
    // them wait for each other.
    std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(file);
    for (const char16_t c : folded) hash = (hash ^ c) * 16777619u;
    const auto key = static_cast<std::int32_t>(hash);
    if (!held_.insert(key).second) return;
    c_.Run(kLock, Params().Add(std::int64_t{kSectionLockSpace}).Add(std::int64_t{key}));
  }

  Connection& c_;
  const Locking locking_;
  std::unordered_set<std::int32_t> held_;
};

// The URI with its password left out.
std::string WithoutPassword(const std::string& uri) {
  std::string shown = uri;
  const size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    const size_t end = shown.find_first_of("/?", start);
    const size_t at = shown.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) {
      const size_t colon = shown.find(':', start);
      if (colon != std::string::npos && colon < at) shown.replace(colon, at - colon, ":***");
    }
  }
  for (size_t at = shown.find("password="); at != std::string::npos; at = shown.find("password=", at + 1)) {
    const size_t end = shown.find('&', at);
    shown.replace(at + 9, (end == std::string::npos ? shown.size() : end) - at - 9, "***");
  }
  return shown;
}

}  // namespace

class PostgresSettingsStore::Impl final : public RowSource {
 public:
  explicit Impl(std::string uri) : uri_(std::move(uri)) {}

  using Lease = ConnectionPool<Connection>::Lease;

  // A connection with a transaction begun by sql. A pooled connection may have died with the
  // server since its last use: then the pool is emptied and a new connection tried once.
  Lease Begin(const std::string& sql) {
    for (int attempt = 0;; ++attempt) {
      Lease lease = pool_.Take([&] { return std::make_unique<Connection>(uri_); });
      try {
        lease->Exec(sql);
        return lease;
      } catch (const StoreError&) {
        if (!lease->Broken() || attempt > 0) throw;
        lease.Discard();
        pool_.DropIdle();
      }
    }
  }

  // A statement that failed on a broken connection: the others are likely broken too.
  template <class Work>
  auto Guarded(Lease& lease, Work work) {
    try {
      return work();
    } catch (const StoreError&) {
      if (lease->Broken()) pool_.DropIdle();
      throw;
    }
  }

  std::unique_ptr<RowSnapshot> Snapshot() override;
  std::unique_ptr<RowChange> BeginChange(const bool (&held)[2], Holding holding) override;

  // While the server cannot be reached, reads (a roll outside the rooms reads its own channel and
  // the player's name) are answered as they were last answered here; every change still fails.
  void Remember(int file, const std::u16string& section, const std::u16string& key,
                const std::optional<std::u16string>& value) override {
    std::u16string name = NameOf(file, section, key);
    std::lock_guard lock(rememberedMutex_);
    if (remembered_.size() >= kRememberedNames) remembered_.clear();
    remembered_.insert_or_assign(std::move(name), value);
  }
  std::optional<std::optional<std::u16string>> Recall(int file, const std::u16string& section,
                                                      const std::u16string& key) override {
    const std::u16string name = NameOf(file, section, key);
    std::lock_guard lock(rememberedMutex_);
    if (const auto found = remembered_.find(name); found != remembered_.end()) return found->second;
    return std::nullopt;
  }

  const std::string& Uri() const { return uri_; }

 private:
  static std::u16string NameOf(int file, const std::u16string& section, const std::u16string& key) {
    std::u16string name(1, static_cast<char16_t>(u'0' + file));
    // Folded names hold no NUL (the database would not take them).
    name.append(section).append(1, u'\0').append(key);
    return name;
  }

  std::string uri_;
  std::mutex rememberedMutex_;
  std::unordered_map<std::u16string, std::optional<std::u16string>> remembered_;
  ConnectionPool<Connection> pool_{kIdleConnections};
};

namespace {

using Lease = PostgresSettingsStore::Impl::Lease;

class PostgresSnapshot final : public RowSnapshot {
 public:
  explicit PostgresSnapshot(PostgresSettingsStore::Impl& store)
      // The snapshot is taken by the first statement after BEGIN; taken now, so that it is the
      // rows as they are at this point.
      : lease_(store.Begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT 1")),
        rows_(*lease_, PostgresRows::Locking::None) {}
  SettingsRows& Rows() override { return rows_; }

 private:
  Lease lease_;
  PostgresRows rows_;
};

class PostgresChange final : public RowChange {
 public:
  PostgresChange(PostgresSettingsStore::Impl& store, const bool (&held)[2], RowSource::Holding holding)
      : store_(store),
        lease_(store.Begin("BEGIN")),
        rows_(*lease_, holding == RowSource::Holding::Sections ? PostgresRows::Locking::Sections
                                                               : PostgresRows::Locking::None) {
    store_.Guarded(lease_, [&] {
      for (int file = 0; file < 2; ++file)
        if (held[file])
          lease_->Run(holding == RowSource::Holding::Sections ? kLockShared : kLock,
                      Params().Add(std::int64_t{kLockSpace}).Add(std::int64_t{file}));
    });
  }
  SettingsRows& Rows() override { return rows_; }
  void Commit() override {
    store_.Guarded(lease_, [&] { lease_->Exec("COMMIT"); });
  }

 private:
  PostgresSettingsStore::Impl& store_;
  Lease lease_;
  PostgresRows rows_;
};

}  // namespace

std::unique_ptr<RowSnapshot> PostgresSettingsStore::Impl::Snapshot() { return std::make_unique<PostgresSnapshot>(*this); }

std::unique_ptr<RowChange> PostgresSettingsStore::Impl::BeginChange(const bool (&held)[2], Holding holding) {
  return std::make_unique<PostgresChange>(*this, held, holding);
}

bool PostgresSettingsStore::IsUri(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

PostgresSettingsStore::PostgresSettingsStore(const std::string& uri) : DatabaseSettingsStore(std::make_unique<Impl>(uri)) {
  const std::string name = Name();
  try {
    Connection connection(uri);
    connection.Exec("BEGIN");
    // Instances starting together make or upgrade the tables one after the other.
    connection.Exec("SELECT pg_advisory_xact_lock($1, $2)",
                    Params().Add(std::int64_t{kLockSpace}).Add(std::int64_t{kSchemaLock}));
    std::int64_t version = 0;
    if (!connection.Exec("SELECT to_regclass('zr2_schema')").IsNull(0, 0)) {
      const Result found = connection.Exec("SELECT MAX(version) FROM zr2_schema");
      if (found.IsNull(0, 0)) throw std::runtime_error(name + " names no schema version: it is damaged");
      version = found.Int(0, 0);
    } else {
      connection.Exec("CREATE TABLE zr2_schema(version INTEGER NOT NULL)");
    }
    if (version > kSchemaVersion)
      throw std::runtime_error(name + " was written by a newer zr2chat (schema " + std::to_string(version) +
                               "); this one reads up to " + std::to_string(kSchemaVersion));
    for (; version < kSchemaVersion; ++version) {
      connection.Exec(kMigrations[version]);
      connection.Exec("DELETE FROM zr2_schema");
      connection.Exec("INSERT INTO zr2_schema(version) VALUES(" + std::to_string(version + 1) + ")");
    }
    connection.Exec("COMMIT");
  } catch (const StoreError& error) {
    throw std::runtime_error("cannot open the settings database " + name + ": " + error.what());
  }
}

PostgresSettingsStore::Impl& PostgresSettingsStore::impl() const { return static_cast<Impl&>(Source()); }

std::string PostgresSettingsStore::Name() const { return WithoutPassword(impl().Uri()); }

}  // namespace zr2
