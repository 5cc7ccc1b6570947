#include "postgres/PostgresSettingsStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace zr2 {
namespace {

// Connections kept open for later calls; more are opened while more calls run at once.
constexpr size_t kIdleConnections = 16;
// Changes that wait while one is made join its transaction, up to this many in one commit (each
// holds a subtransaction, and the server keeps up to 64 of a transaction's in shared memory).
constexpr size_t kBatchLimit = 64;
// A snapshot's first read in a section also reads the section's other entries, when it has no
// more than this many, and answers later reads of it from them.
constexpr int kSectionRead = 64;
// Names whose last read is kept for reads while the server is away; all forgotten when full.
constexpr size_t kRememberedNames = 4096;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every wait on the server has a deadline of this side's own, which holds however the server or
// the network fail. A call's reads and a change's work end this long after the call began:
constexpr auto kCallTime = milliseconds(2000);
// A change whose connection broke at its commit has until then to learn whether it was made.
constexpr auto kOutcomeTime = milliseconds(2300);
// A batch takes in no more changes once its oldest change is this close to its deadline, and a
// change's savepoint is rolled back within this time.
constexpr auto kBatchMargin = milliseconds(1000);
constexpr auto kRollbackTime = milliseconds(300);
// A call that must not wait (a roll outside the rooms) gives the server this long in all, and
// otherwise reads what was read last.
constexpr auto kQuickTime = milliseconds(15);
// After any wait ran out, such calls do not ask the server at all for this long.
constexpr auto kQuietTime = milliseconds(500);
// After a failed connection the next one is tried no sooner than this, doubled each time up to
// the bound, less up to half at random, so that instances do not all knock at once.
constexpr auto kFirstBackoff = milliseconds(50);
constexpr auto kMaxBackoff = milliseconds(400);
// While the outcome of a commit is still in progress on the server, it is asked again after this.
constexpr auto kOutcomePoll = milliseconds(20);
// The server's own limit on a statement (a wait for a lock included), and how often it checks that
// a client it works for is still there (ending the work of a connection this side gave up on).
constexpr const char* kStatementTimeout = "2000";
constexpr const char* kClientCheckInterval = "1000";
// A connection's own limits: in seconds (libpq's floor is 2), TCP keepalives, and how long sent
// data may stay unacknowledged before the kernel drops the connection, in milliseconds.
constexpr const char* kConnectTimeout = "2";
constexpr const char* kKeepaliveIdle = "5";
constexpr const char* kKeepaliveInterval = "2";
constexpr const char* kKeepaliveCount = "2";
constexpr const char* kTcpUserTimeout = "3000";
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
  kTryLock,
  kSectionValues,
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
    "SELECT pg_try_advisory_xact_lock($1, $2)",
    // The first kSectionRead + 1 entries of a section (part 0), and the key's first entry (part 1).
    "(SELECT 0, e.folded, e.value FROM zr2_sections s JOIN zr2_entries e ON e.section = s.id"
    " WHERE s.file = $1 AND s.folded = $2 ORDER BY e.seq LIMIT 65)"
    " UNION ALL (SELECT 1, e.folded, e.value FROM zr2_sections s JOIN zr2_entries e ON e.section = s.id"
    " WHERE s.file = $1 AND s.folded = $2 AND e.folded = $3 ORDER BY e.seq LIMIT 1)",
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

// One connection whose every wait ends by its deadline: libpq's non-blocking calls, with poll().
// A wait past the deadline abandons the connection (its state is unknown); the server ends its
// transaction once it sees it closed (client_connection_check_interval). No cancel request is sent:
// libpq's PQcancel waits for the server without any deadline, which is what a frozen server never
// answers.
class Connection {
 public:
  // stalled is set to the time of any wait that runs out.
  Connection(const std::string& uri, Clock::time_point deadline, std::atomic<Clock::rep>* stalled = nullptr)
      : deadline_(deadline), stalled_(stalled) {
    // The URI's own settings come after ours and win.
    const char* keywords[] = {"connect_timeout",    "keepalives",      "keepalives_idle",  "keepalives_interval",
                              "keepalives_count",   "tcp_user_timeout", "application_name", "dbname",
                              nullptr};
    const char* values[] = {kConnectTimeout,  "1",       kKeepaliveIdle, kKeepaliveInterval, kKeepaliveCount,
                            kTcpUserTimeout, "zr2chat", uri.c_str(),    nullptr};
    connection_ = PQconnectStartParams(keywords, values, 1);
    if (connection_ == nullptr) throw StoreError("out of memory for a database connection");
    try {
      for (PostgresPollingStatusType status = PGRES_POLLING_WRITING; status != PGRES_POLLING_OK;
           status = PQconnectPoll(connection_)) {
        if (status == PGRES_POLLING_FAILED || PQstatus(connection_) == CONNECTION_BAD)
          throw StoreError(Message(PQerrorMessage(connection_)));
        Await(status == PGRES_POLLING_READING ? POLLIN : POLLOUT);
      }
      if (PQsetnonblocking(connection_, 1) != 0) throw StoreError(Message(PQerrorMessage(connection_)));
      // The server's notices (a connection it ends, say) are the store's failures to tell, not lines on stderr.
      PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
      std::string settings = std::string("SET client_encoding = 'UTF8'; SET statement_timeout = ") + kStatementTimeout;
      if (PQserverVersion(connection_) >= 140000)
        settings += std::string("; SET client_connection_check_interval = ") + kClientCheckInterval;
      Exec(settings);
    } catch (const StoreError&) {
      PQfinish(connection_);
      throw;
    }
  }
  ~Connection() { PQfinish(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Every later wait ends at deadline; with each set, at each command's start plus wait.
  void Until(Clock::time_point deadline) {
    deadline_ = deadline;
    eachWait_.reset();
  }
  void EachWait(Clock::duration wait) { eachWait_ = wait; }

  // Statements without parameters, one or several: the last one's result.
  Result Exec(const std::string& sql) {
    // Several statements in one text cannot join a pipeline: what waits goes first.
    if (!later_.empty()) {
      const Deferred last = std::move(later_.back());
      later_.pop_back();
      Send([&] { return SendDeferred(last); });
    }
    return Send([&] { return PQsendQuery(connection_, sql.c_str()); });
  }
  Result Exec(const std::string& sql, const Params& params) {
    const std::vector<const char*> values = params.Pointers();
    return Send([&] {
      return PQsendQueryParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    });
  }

  // Prepared on first use on this connection.
  Result Run(Sql sql, const Params& params) {
    const std::string name = "zr2_" + std::to_string(static_cast<int>(sql));
    if (!prepared_[sql]) {
      Send([&] { return PQsendPrepare(connection_, name.c_str(), kSqlText[sql], 0, nullptr); });
      prepared_[sql] = true;
    }
    const std::vector<const char*> values = params.Pointers();
    return Send([&] {
      return PQsendQueryPrepared(connection_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0);
    });
  }

  // A statement whose answer needs only to be no failure: sent with the next one that needs its
  // answer, in the same round trip (libpq's pipeline mode), and its failure is that one's.
  void Later(Sql sql, const Params& params) {
    if (!prepared_[sql]) {
      const std::string name = "zr2_" + std::to_string(static_cast<int>(sql));
      Send([&] { return PQsendPrepare(connection_, name.c_str(), kSqlText[sql], 0, nullptr); });
      prepared_[sql] = true;
    }
    later_.push_back({sql, "", params});
  }
  // One statement without parameters.
  void Later(std::string sql) { later_.push_back({std::nullopt, std::move(sql), Params()}); }

  // Broken, or abandoned in a wait.
  bool Broken() const { return abandoned_ || PQstatus(connection_) != CONNECTION_OK; }

  // For the pool: ends a transaction left open, without waiting (the next user reads its answer);
  // false when the connection cannot be reused.
  bool Release() {
    later_.clear();
    if (Broken()) return false;
    const PGTransactionStatusType status = PQtransactionStatus(connection_);
    if (status == PQTRANS_IDLE) return true;
    if (status != PQTRANS_INTRANS && status != PQTRANS_INERROR) return false;
    if (PQsendQuery(connection_, "ROLLBACK") == 0 || PQflush(connection_) != 0) return false;
    rollbackSent_ = true;
    return true;
  }

 private:
  // Sends what send puts in libpq's buffer and waits for all its results.
  template <class Put>
  Result Send(Put put) {
    if (Broken()) throw StoreError("the database connection is broken");
    if (eachWait_) deadline_ = Clock::now() + *eachWait_;
    // Out of time before anything is sent: the connection stays as it is.
    if (Clock::now() >= deadline_) throw StoreError("the database did not answer in time");
    if (rollbackSent_) {
      rollbackSent_ = false;
      Collect();
      if (PQtransactionStatus(connection_) != PQTRANS_IDLE) throw StoreError("a transaction left open did not end");
    }
    if (!later_.empty()) return Pipelined(put);
    if (put() == 0) throw StoreError(Message(PQerrorMessage(connection_)));
    Flush();
    return Collect();
  }

  // What waits to be sent and then what put sends, in one pipeline: the last one's result, or the
  // first failure. A pipeline that cannot be ended leaves the connection abandoned.
  template <class Put>
  Result Pipelined(Put put) {
    std::vector<Deferred> sending;
    sending.swap(later_);
    abandoned_ = true;  // until the pipeline is over
    if (PQenterPipelineMode(connection_) == 0) throw StoreError(Message(PQerrorMessage(connection_)));
    for (const Deferred& statement : sending)
      if (SendDeferred(statement) == 0) throw StoreError(Message(PQerrorMessage(connection_)));
    if (put() == 0 || PQpipelineSync(connection_) == 0) throw StoreError(Message(PQerrorMessage(connection_)));
    Flush();
    Results results;
    for (size_t i = 0; i <= sending.size(); ++i) {
      results.last.reset();
      Gather(results);
    }
    PGresult* sync = Next();
    const bool synced = sync != nullptr && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced || PQexitPipelineMode(connection_) == 0) throw StoreError(Message(PQerrorMessage(connection_)));
    abandoned_ = false;
    return Outcome(std::move(results));
  }

  struct Deferred {
    std::optional<Sql> sql;
    std::string text;
    Params params;
  };
  int SendDeferred(const Deferred& statement) {
    if (!statement.sql)
      return PQsendQueryParams(connection_, statement.text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    const std::string name = "zr2_" + std::to_string(static_cast<int>(*statement.sql));
    const std::vector<const char*> values = statement.params.Pointers();
    return PQsendQueryPrepared(connection_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                               nullptr, 0);
  }

  void Flush() {
    for (int left; (left = PQflush(connection_)) != 0;) {
      if (left < 0) throw StoreError(Message(PQerrorMessage(connection_)));
      // The server may be sending while it reads: taking that in lets it go on reading.
      if (Await(POLLIN | POLLOUT) & POLLIN) Consume();
    }
  }

  struct Results {
    std::optional<Result> last;
    std::optional<std::string> failure;
  };
  // The next result, waiting for it; nothing at the end of a statement's.
  PGresult* Next() {
    while (PQisBusy(connection_) != 0) {
      Await(POLLIN);
      Consume();
    }
    return PQgetResult(connection_);
  }
  // One statement's results (in a pipeline, a statement after a failure gives one that says so).
  void Gather(Results& results) {
    while (PGresult* raw = Next()) {
      Result result(raw);
      const ExecStatusType status = PQresultStatus(raw);
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) results.last.emplace(std::move(result));
      else if (!results.failure) results.failure = Message(PQresultErrorMessage(raw));
    }
  }
  Result Outcome(Results results) {
    if (results.failure) throw StoreError(*results.failure);
    if (!results.last) throw StoreError(Message(PQerrorMessage(connection_)));
    return std::move(*results.last);
  }
  // Every result of what was sent: the last one, or the first failure.
  Result Collect() {
    Results results;
    Gather(results);
    return Outcome(std::move(results));
  }

  void Consume() {
    if (PQconsumeInput(connection_) == 0) throw StoreError(Message(PQerrorMessage(connection_)));
  }

  // Waits until the socket is ready for events; the events ready.
  short Await(short events) {
    for (;;) {
      const auto left = std::chrono::ceil<milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) break;
      pollfd ready{.fd = PQsocket(connection_), .events = events, .revents = 0};
      if (ready.fd < 0) throw StoreError(Message(PQerrorMessage(connection_)));
      const int count = poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
      if (count > 0) return ready.revents;
      if (count < 0 && errno != EINTR) throw StoreError("cannot wait for the database");
    }
    abandoned_ = true;
    if (stalled_ != nullptr) stalled_->store(Clock::now().time_since_epoch().count());
    throw StoreError("the database did not answer in time");
  }

  PGconn* connection_ = nullptr;
  Clock::time_point deadline_;
  std::atomic<Clock::rep>* const stalled_;
  std::optional<Clock::duration> eachWait_;
  std::array<bool, kSqlCount> prepared_ = {};
  std::vector<Deferred> later_;
  bool rollbackSent_ = false;
  bool abandoned_ = false;
};

// An advisory lock of this program: its space and its key there, in the one order every change
// takes them in.
using LockKey = std::pair<std::int32_t, std::int32_t>;
std::int64_t Packed(LockKey key) { return (std::int64_t{key.first} << 32) | static_cast<std::uint32_t>(key.second); }
LockKey Unpacked(std::int64_t packed) {
  return {static_cast<std::int32_t>(packed >> 32), static_cast<std::int32_t>(packed & 0xffffffff)};
}

class PostgresRows final : public SettingsRows {
 public:
  // In a change, each section is held (until the commit) before it is first read or written, so
  // that changes of different sections, such as two rooms', run side by side and changes of one
  // section one after the other. Locks are waited for only in one order (LockKey's): a lock below
  // one already held is only tried, and when it is taken the change is begun again with every lock
  // it needs declared and taken up front, so two changes never wait for each other in a circle.
  // Inside a batch, earlier are the locks its earlier changes hold: a change after others only
  // tries its locks, so that their answers never wait on another transaction's.
  enum class Locking { None, Sections };
  PostgresRows(Connection& c, Locking locking, const std::set<LockKey>* earlier = nullptr)
      : c_(c), locking_(locking), earlier_(earlier) {}

  // The locks this change took.
  const std::set<LockKey>& Held() const { return held_; }

  // Takes the declared locks, in order.
  void HoldDeclared(const std::vector<std::int64_t>& declared) {
    std::vector<LockKey> keys;
    for (const std::int64_t packed : declared) keys.push_back(Unpacked(packed));
    std::sort(keys.begin(), keys.end());
    for (const LockKey& key : keys) Hold(key);
  }

  std::optional<std::u16string> Value(int file, std::u16string_view section, std::u16string_view key) override {
    // A snapshot's rows stay as they are: a call's reads of one section (a channel's settings)
    // take one round trip.
    if (locking_ == Locking::None) return SnapshotValue(file, section, key);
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
    if (locking_ == Locking::Sections) Hold({kAddSectionSpace, file});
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

  std::optional<std::u16string> SnapshotValue(int file, std::u16string_view section, std::u16string_view key) {
    std::u16string name = ReadCache::Name(file, section, u"");
    if (const auto found = sections_.find(name); found != sections_.end()) {
      if (found->second) {
        const auto entry = found->second->find(std::u16string(key));
        if (entry == found->second->end()) return std::nullopt;
        return entry->second;
      }
      const Result result = c_.Run(kValue, Params().Add(std::int64_t{file}).Add(section).Add(key));
      if (result.Rows() == 0) return std::nullopt;
      return result.Utf16(0, 0);
    }
    const Result result = c_.Run(kSectionValues, Params().Add(std::int64_t{file}).Add(section).Add(key));
    std::optional<std::u16string> value;
    std::unordered_map<std::u16string, std::u16string> entries;
    int listed = 0;
    for (int row = 0; row < result.Rows(); ++row) {
      if (std::string_view(result.Text(row, 0)) == "1") {
        value = result.Utf16(row, 2);
      } else {
        ++listed;
        entries.emplace(result.Utf16(row, 1), result.Utf16(row, 2));  // the first of a key counts
      }
    }
    if (listed <= kSectionRead) sections_.emplace(std::move(name), std::move(entries));
    else sections_.emplace(std::move(name), std::nullopt);
    return value;
  }

  void Hold(int file, std::u16string_view folded) {
    if (locking_ != Locking::Sections) return;
    // FNV-1a, the same in every build of every instance. A hash that two sections share only makes
    // them wait for each other.
    std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(file);
    for (const char16_t c : folded) hash = (hash ^ c) * 16777619u;
    Hold({kSectionLockSpace, static_cast<std::int32_t>(hash)});
  }

  void Hold(LockKey key) {
    if (held_.contains(key) || (earlier_ != nullptr && earlier_->contains(key))) return;
    const Params params = Params().Add(std::int64_t{key.first}).Add(std::int64_t{key.second});
    const bool first = earlier_ == nullptr || earlier_->empty();
    if (first && (held_.empty() || key > *held_.rbegin())) {
      // Taken before the statement that follows, which then reads what the lock protects.
      c_.Later(kLock, params);
    } else if (std::string_view(c_.Run(kTryLock, params).Text(0, 0)) != "t") {
      std::vector<std::int64_t> locks;
      for (const LockKey& held : held_) locks.push_back(Packed(held));
      locks.push_back(Packed(key));
      throw LocksOutOfOrder(std::move(locks));
    }
    held_.insert(key);
  }

  Connection& c_;
  const Locking locking_;
  const std::set<LockKey>* const earlier_;
  std::set<LockKey> held_;
  // In a snapshot, the sections read so far by name: their entries by folded key, or nothing for
  // a section too long to be read whole.
  std::unordered_map<std::u16string, std::optional<std::unordered_map<std::u16string, std::u16string>>> sections_;
};

// In one round trip: BEGIN, the files' locks, and the transaction's id (to ask the server about it
// should the connection break at the commit). A change holds its files shared, a replacement of
// everything exclusive.
std::string Opening(const bool (&held)[2], RowSource::Holding holding) {
  const char* lock =
      holding == RowSource::Holding::Sections ? "pg_advisory_xact_lock_shared" : "pg_advisory_xact_lock";
  std::string sql = "BEGIN";
  for (int file = 0; file < 2; ++file)
    if (held[file])
      sql += std::string("; SELECT ") + lock + "(" + std::to_string(kLockSpace) + ", " + std::to_string(file) + ")";
  return sql + "; SELECT txid_current()";
}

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
  Impl(std::string uri, size_t batches) : uri_(std::move(uri)), jitter_(std::random_device{}()) {
    for (size_t i = 0; i < std::max<size_t>(batches, 1); ++i) lanes_.push_back(std::make_unique<Lane>());
  }

  using Lease = ConnectionPool<Connection>::Lease;

  // A connection with a transaction begun by sql, by deadline: one at hand, else a new one. A
  // pooled connection may have died with the server since its last use: then the pool is emptied
  // and a new connection tried once. A connection a quick call could not make in its short time
  // counts toward the backoff only, not as the server's stall.
  // answer, when given, takes the first field of the last statement's answer.
  Lease Begin(const std::string& sql, Clock::time_point deadline, bool quick = false, std::string* answer = nullptr) {
    if (Clock::now() >= deadline) throw StoreError("the database did not answer in time");
    for (int attempt = 0;; ++attempt) {
      Lease lease = Take(deadline, quick);
      try {
        const Result result = lease->Exec(sql);
        if (answer != nullptr) *answer = result.Text(0, 0);
        return lease;
      } catch (const StoreError&) {
        if (!lease->Broken() || attempt > 0 || Clock::now() >= deadline) throw;
        lease.Discard();
        pool_.DropIdle();
      }
    }
  }

  // Whether the server let a wait run out a moment ago.
  bool Stalled() const {
    return Clock::now() < Clock::time_point(Clock::duration(stalled_.load())) + kQuietTime;
  }

  Lease Take(Clock::time_point deadline, bool quick = false) {
    // Connections idle when a wait ran out are likely stuck on the same server: none is waited on again.
    const Clock::rep stalled = stalled_.load();
    if (droppedAt_.exchange(stalled) != stalled) pool_.DropIdle();
    Lease lease = pool_.Take([&] { return Connect(deadline, quick); });
    lease->Until(deadline);
    return lease;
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

  // Whether the transaction txid committed, asked on a new connection until deadline: returns when
  // it did, StoreError when it did not, UnknownOutcome when that cannot be learned in time.
  void Settle(std::int64_t txid, Clock::time_point deadline) {
    pool_.DropIdle();
    for (;;) {
      std::string status;
      try {
        Lease lease = Take(deadline);
        const Result result = lease->Exec("SELECT txid_status($1)", Params().Add(txid));
        status = result.IsNull(0, 0) ? "unknown" : result.Text(0, 0);
      } catch (const StoreError&) {
        // Unreachable for now: asked again until the deadline.
      }
      if (status == "committed") return;
      if (status == "aborted") throw StoreError("the change was rolled back when its connection broke");
      if (status != "in progress" && !status.empty()) break;
      if (Clock::now() + kOutcomePoll >= deadline) break;
      std::this_thread::sleep_for(kOutcomePoll);
    }
    throw UnknownOutcome("the database connection broke at the commit, and whether it was made is unknown");
  }

  std::unique_ptr<RowSnapshot> Snapshot() override;
  std::unique_ptr<RowChange> BeginChange(const bool (&held)[2], Holding holding) override;
  std::unique_ptr<RowSnapshot> SnapshotFor(const CallTime& time) override;
  std::unique_ptr<RowChange> BeginChangeFor(const bool (&held)[2], Holding holding, const CallTime& time,
                                            const std::vector<std::int64_t>& declared) override;

  // While the server cannot be reached, reads (a roll outside the rooms reads its own channel and
  // the player's name) are answered as they were last answered here; every change still fails.
  void Remember(int file, const std::u16string& section, const std::u16string& key,
                const std::optional<std::u16string>& value) override {
    std::u16string name = NameOf(file, section, key);
    std::lock_guard lock(mutex_);
    if (remembered_.size() >= kRememberedNames) remembered_.clear();
    remembered_.insert_or_assign(std::move(name), value);
  }
  std::optional<std::optional<std::u16string>> Recall(int file, const std::u16string& section,
                                                      const std::u16string& key) override {
    const std::u16string name = NameOf(file, section, key);
    std::lock_guard lock(mutex_);
    if (const auto found = remembered_.find(name); found != remembered_.end()) return found->second;
    return std::nullopt;
  }

  const std::string& Uri() const { return uri_; }

  // The transaction that changes arriving together share, each under a savepoint of its own; used
  // by whoever holds the turn.
  struct Batch {
    Batch(Lease lease, std::string txid) : lease(std::move(lease)), txid(std::move(txid)) {}
    Lease lease;
    std::string txid;
    // The locks of the changes made in it.
    std::set<LockKey> held;
    size_t changes = 0;
    // The earliest of its changes' deadlines, for the commit and for learning its outcome.
    Clock::time_point deadline = Clock::time_point::max(), settle = Clock::time_point::max();
    // The last change's savepoint, released with the next one's.
    bool savepointLeft = false;
    std::shared_ptr<BatchOutcome> outcome = std::make_shared<BatchOutcome>();
  };

  // Where changes take turns to join a batch, and the batch open there.
  struct Lane {
    Turns turns;
    std::optional<Batch> batch;
  };

  // A lane whose turn is free, else the turn of the one fewest wait for, by deadline: changes run
  // side by side while there are lanes, and wait to join a batch only beyond them.
  Lane& TakeTurn(Clock::time_point deadline) {
    for (const auto& lane : lanes_)
      if (lane->turns.Take(Clock::duration::zero())) return *lane;
    Lane* least = lanes_.front().get();
    for (const auto& lane : lanes_)
      if (lane->turns.Waiting() < least->turns.Waiting()) least = lane.get();
    if (!least->turns.Take(deadline - Clock::now())) throw StoreError("the database did not answer in time");
    return *least;
  }

  // The lane's open batch, begun when there is none: it holds both files shared.
  Batch& OpenBatch(Lane& lane, Clock::time_point deadline) {
    if (!lane.batch) {
      static constexpr bool kBoth[2] = {true, true};
      std::string txid;
      Lease lease = Begin(Opening(kBoth, Holding::Sections), deadline, false, &txid);
      lane.batch.emplace(std::move(lease), std::move(txid));
    }
    return *lane.batch;
  }

  // Ends a change's turn: to a change waiting for it, which joins the open batch, or else the
  // batch is committed once the turn is given up, so that the next batch is made meanwhile.
  void EndTurn(Lane& lane) {
    std::optional<Batch> ended;
    if (lane.batch) {
      const Batch& open = *lane.batch;
      if (open.changes < kBatchLimit && Clock::now() + kBatchMargin < open.deadline && lane.turns.HandOver()) return;
      ended.emplace(std::move(*lane.batch));
      lane.batch.reset();
    }
    lane.turns.Give();
    if (ended) CommitBatch(std::move(*ended));
  }

  // Commits the lane's open batch now, holding the turn.
  void CommitOpenBatch(Lane& lane) {
    Batch open = std::move(*lane.batch);
    lane.batch.reset();
    CommitBatch(std::move(open));
  }

  // The lane's open batch failed as a whole: none of its changes is made.
  void AbandonBatch(Lane& lane, const std::string& error) {
    Batch open = std::move(*lane.batch);
    lane.batch.reset();
    if (open.lease->Broken()) {
      open.lease.Discard();
      pool_.DropIdle();
    }
    open.outcome->Tell(error);
  }

  int WaitingChanges() const {
    int waiting = 0;
    for (const auto& lane : lanes_) waiting += lane->turns.Waiting();
    return waiting;
  }

  std::atomic<std::int64_t> commits = 0, changes = 0;
  ReadCache cache;

 private:
  // Folded names hold no NUL (the database would not take them).
  static std::u16string NameOf(int file, const std::u16string& section, const std::u16string& key) {
    return ReadCache::Name(file, section, key);
  }

  // A new connection. After a failed one the next waits for its backoff (failing at once when that
  // ends past the deadline), so that an absent server is not asked many times a second.
  std::unique_ptr<Connection> Connect(Clock::time_point deadline, bool quick) {
    Clock::time_point retry;
    {
      std::lock_guard lock(mutex_);
      // A quick call connects only to a server that answered the last connection.
      if (quick && failures_ > 0) throw StoreError("the database could not be reached a moment ago");
      retry = retryAt_;
    }
    if (retry >= deadline) throw StoreError("the database could not be reached a moment ago");
    std::this_thread::sleep_until(retry);
    try {
      auto connection = std::make_unique<Connection>(uri_, deadline, quick ? nullptr : &stalled_);
      std::lock_guard lock(mutex_);
      failures_ = 0;
      retryAt_ = {};
      return connection;
    } catch (const StoreError&) {
      std::lock_guard lock(mutex_);
      const auto backoff = std::min<Clock::duration>(kMaxBackoff, kFirstBackoff * (1 << std::min(failures_, 4)));
      ++failures_;
      const auto span = static_cast<std::uint64_t>(backoff.count());
      retryAt_ = Clock::now() + backoff - Clock::duration(std::uniform_int_distribution<std::uint64_t>(0, span / 2)(jitter_));
      throw;
    }
  }

  // One commit for the batch's changes, each told how it went. A connection that broke at the
  // commit is settled by asking the server, as for a change alone.
  void CommitBatch(Batch open) {
    if (open.changes == 0) return;  // the pool rolls back whatever its refused changes left
    std::string error;
    bool unknown = false;
    try {
      open.lease->Until(open.deadline);
      try {
        open.lease->Exec("COMMIT");
      } catch (const StoreError&) {
        // Refused by a server that is still there: not made. Else the server may have made it.
        if (!open.lease->Broken()) throw;
        open.lease.Discard();
        Settle(ToInt(open.txid.c_str()), open.settle);
      }
      ++commits;
      changes += static_cast<std::int64_t>(open.changes);
    } catch (const UnknownOutcome& failure) {
      error = failure.what();
      unknown = true;
    } catch (const StoreError& failure) {
      error = failure.what();
    }
    open.outcome->Tell(std::move(error), unknown);
  }

  std::string uri_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::mutex mutex_;
  std::unordered_map<std::u16string, std::optional<std::u16string>> remembered_;
  int failures_ = 0;
  Clock::time_point retryAt_;
  std::atomic<Clock::rep> stalled_ = Clock::time_point::min().time_since_epoch().count();
  std::atomic<Clock::rep> droppedAt_ = stalled_.load();
  std::minstd_rand jitter_;
  ConnectionPool<Connection> pool_{kIdleConnections};
};

namespace {

using Lease = PostgresSettingsStore::Impl::Lease;

class PostgresSnapshot final : public RowSnapshot {
 public:
  // The snapshot is taken by the first statement after BEGIN; taken now, so that it is the rows as
  // they are at this point. That statement reads which transactions it sees as committed, in the
  // same round trip: two snapshots that see the same hold the same rows, and share the values kept.
  PostgresSnapshot(PostgresSettingsStore::Impl& store, Clock::time_point deadline, bool quick)
      : lease_(store.Begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT pg_current_snapshot()::text",
                           deadline, quick, &seen_)),
        plain_(*lease_, PostgresRows::Locking::None),
        rows_(plain_) {
    rows_.Use(&store.cache, seen_);
  }
  // Each wait with its own time (reading everything).
  explicit PostgresSnapshot(PostgresSettingsStore::Impl& store) : PostgresSnapshot(store, Clock::now() + kCallTime, false) {
    lease_->EachWait(kCallTime);
  }
  SettingsRows& Rows() override { return rows_; }

 private:
  std::string seen_;
  Lease lease_;
  PostgresRows plain_;
  CachedRows rows_;
};

class PostgresChange final : public RowChange {
 public:
  // deadline for the work, settle for learning a broken commit's outcome; each wait with its own
  // time when eachWait is given (replacing everything).
  PostgresChange(PostgresSettingsStore::Impl& store, const bool (&held)[2], RowSource::Holding holding,
                 Clock::time_point deadline, Clock::time_point settle, const std::vector<std::int64_t>& declared,
                 std::optional<Clock::duration> eachWait = std::nullopt)
      : store_(store),
        lease_(store.Begin(Opening(held, holding), deadline, false, &txid_)),
        rows_(*lease_, holding == RowSource::Holding::Sections ? PostgresRows::Locking::Sections
                                                               : PostgresRows::Locking::None),
        settle_(settle) {
    if (eachWait) lease_->EachWait(*eachWait);
    store_.Guarded(lease_, [&] { rows_.HoldDeclared(declared); });
  }
  SettingsRows& Rows() override { return rows_; }
  void Commit() override {
    try {
      lease_->Exec("COMMIT");
    } catch (const StoreError&) {
      // Refused by a server that is still there: not made. Else the server may have made it.
      if (!lease_->Broken()) throw;
      lease_.Discard();
      store_.Settle(std::stoll(txid_), settle_);
    }
  }

 private:
  PostgresSettingsStore::Impl& store_;
  std::string txid_;
  Lease lease_;
  PostgresRows rows_;
  const Clock::time_point settle_;
};

// A change of sections, made inside the open batch under a savepoint of its own: one refused or
// failed is rolled back alone, and the others are made by the batch's one commit, then answered.
// Changes of one section in a batch are made one after the other, each on the rows the earlier
// left. A change that would wait for a lock after others of its batch is rolled back, the batch
// committed, and the change begun again with its locks taken up front in a batch of its own.
class PostgresBatchedChange final : public RowChange {
 public:
  using Batch = PostgresSettingsStore::Impl::Batch;

  PostgresBatchedChange(PostgresSettingsStore::Impl& store, Clock::time_point deadline, Clock::time_point settle,
                        const std::vector<std::int64_t>& declared, std::optional<Clock::duration> eachWait)
      : store_(store), lane_(store.TakeTurn(deadline)), deadline_(deadline), settle_(settle) {
    try {
      if (!declared.empty() && lane_.batch && lane_.batch->changes > 0) store.CommitOpenBatch(lane_);
      Batch& batch = store.OpenBatch(lane_, deadline);
      Connection& c = *batch.lease;
      // No wait of a change runs past the deadline of the batch's oldest.
      c.Until(std::min(deadline, batch.deadline));
      if (eachWait) c.EachWait(*eachWait);
      if (batch.savepointLeft) c.Later("RELEASE SAVEPOINT zr2_change");
      c.Later("SAVEPOINT zr2_change");
      batch.savepointLeft = false;
      savepoint_ = true;
      rows_.emplace(c, PostgresRows::Locking::Sections, &batch.held);
      rows_->HoldDeclared(declared);
    } catch (const StoreError&) {
      End();
      throw;
    }
  }
  ~PostgresBatchedChange() override {
    if (turn_) End();
  }
  PostgresBatchedChange(const PostgresBatchedChange&) = delete;
  PostgresBatchedChange& operator=(const PostgresBatchedChange&) = delete;

  SettingsRows& Rows() override { return *rows_; }
  // The view reads after its change from a snapshot it takes when it reads.
  bool CommitsTogether() const override { return true; }

  void Commit() override {
    Batch& batch = *lane_.batch;
    savepoint_ = false;
    batch.savepointLeft = true;
    ++batch.changes;
    batch.held.insert(rows_->Held().begin(), rows_->Held().end());
    batch.deadline = std::min(batch.deadline, deadline_);
    batch.settle = std::min(batch.settle, settle_);
    const std::shared_ptr<BatchOutcome> outcome = batch.outcome;
    End();
    // Answered once the batch's commit is durable.
    outcome->Wait();
  }

 private:
  void End() {
    RollBackOwn();
    if (lane_.batch && lane_.batch->lease->Broken()) store_.AbandonBatch(lane_, "the database connection broke");
    turn_ = false;
    store_.EndTurn(lane_);
  }
  // What this change did is undone (its locks go with it); a failure to undo it fails the batch.
  void RollBackOwn() {
    if (!savepoint_) return;
    savepoint_ = false;
    Batch& batch = *lane_.batch;
    try {
      batch.lease->Until(std::min(batch.deadline, Clock::now() + kRollbackTime));
      batch.lease->Exec("ROLLBACK TO SAVEPOINT zr2_change; RELEASE SAVEPOINT zr2_change");
    } catch (const StoreError& error) {
      store_.AbandonBatch(lane_, error.what());
    }
  }

  PostgresSettingsStore::Impl& store_;
  PostgresSettingsStore::Impl::Lane& lane_;
  const Clock::time_point deadline_, settle_;
  bool turn_ = true;
  bool savepoint_ = false;
  std::optional<PostgresRows> rows_;
};

}  // namespace

std::unique_ptr<RowSnapshot> PostgresSettingsStore::Impl::Snapshot() { return std::make_unique<PostgresSnapshot>(*this); }

std::unique_ptr<RowChange> PostgresSettingsStore::Impl::BeginChange(const bool (&held)[2], Holding holding) {
  const Clock::time_point now = Clock::now();
  if (holding == Holding::Sections)
    return std::make_unique<PostgresBatchedChange>(*this, now + kCallTime, now + kOutcomeTime,
                                                   std::vector<std::int64_t>(), kCallTime);
  return std::make_unique<PostgresChange>(*this, held, holding, now + kCallTime, now + kOutcomeTime,
                                          std::vector<std::int64_t>(), kCallTime);
}

std::unique_ptr<RowSnapshot> PostgresSettingsStore::Impl::SnapshotFor(const CallTime& time) {
  if (time.quick && Stalled()) throw StoreError("the database was slow a moment ago");
  return std::make_unique<PostgresSnapshot>(*this, time.began + (time.quick ? kQuickTime : kCallTime), time.quick);
}

std::unique_ptr<RowChange> PostgresSettingsStore::Impl::BeginChangeFor(const bool (&held)[2], Holding holding,
                                                                       const CallTime& time,
                                                                       const std::vector<std::int64_t>& declared) {
  if (holding == Holding::Sections)
    return std::make_unique<PostgresBatchedChange>(*this, time.began + kCallTime, time.began + kOutcomeTime, declared,
                                                   std::nullopt);
  return std::make_unique<PostgresChange>(*this, held, holding, time.began + kCallTime, time.began + kOutcomeTime,
                                          declared);
}

bool PostgresSettingsStore::IsUri(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

PostgresSettingsStore::PostgresSettingsStore(const std::string& uri, size_t batches)
    : DatabaseSettingsStore(std::make_unique<Impl>(uri, batches)) {
  const std::string name = Name();
  try {
    Connection connection(uri, Clock::now() + kCallTime);
    // Making the tables may take longer than a call; each statement has the call's time.
    connection.EachWait(kCallTime);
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

PostgresSettingsStore::Commits PostgresSettingsStore::CommitsMade() const {
  return {impl().commits.load(), impl().changes.load()};
}

int PostgresSettingsStore::WaitingChanges() const { return impl().WaitingChanges(); }

}  // namespace zr2
