#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "live/RoomHistory.h"

namespace zr2live {
namespace {

// The channel every instance listens on; a notice carries "INSTANCE ID", the entry's row is read.
constexpr const char* kChannel = "zr2_room_entries";
// A history call never waits on the server longer than this: a roll is answered without it.
// (Notices such as "already exists" on the next start stay out of the log.)
constexpr const char* kConnectOptions = "-c statement_timeout=2000 -c lock_timeout=2000 -c client_min_messages=warning";
constexpr const char* kConnectTimeout = "2";

constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS zr2_room_entries(id BIGSERIAL PRIMARY KEY, room TEXT NOT NULL, body TEXT NOT NULL)";
constexpr const char* kIndex = "CREATE INDEX IF NOT EXISTS zr2_room_entries_by_room ON zr2_room_entries(room, id)";
// Keeps an entry in one statement, so in one round trip and one commit. A room's entries commit
// one at a time across instances, so their ids come in commit order and a page that resumes after
// an id misses none; the room's oldest go in the same transaction, and the other instances hear of
// it at its commit.
constexpr const char* kAdd = R"sql(
CREATE OR REPLACE FUNCTION zr2_room_entry_add(r TEXT, b TEXT, kept INTEGER, channel TEXT, mark TEXT) RETURNS BIGINT AS $$
DECLARE
  added BIGINT;
BEGIN
  PERFORM pg_advisory_xact_lock(7477393, hashtext(r));
  INSERT INTO zr2_room_entries(room, body) VALUES (r, b) RETURNING id INTO added;
  DELETE FROM zr2_room_entries WHERE room = r AND id <= (SELECT id FROM zr2_room_entries WHERE room = r
                                                          ORDER BY id DESC LIMIT 1 OFFSET kept);
  PERFORM pg_notify(channel, mark || ' ' || added);
  RETURN added;
END
$$ LANGUAGE plpgsql)sql";

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Connection Connect(const std::string& uri) {
  const char* keywords[] = {"dbname", "connect_timeout", "options", "application_name", nullptr};
  const char* values[] = {uri.c_str(), kConnectTimeout, kConnectOptions, "zr2chat live", nullptr};
  Connection connection(PQconnectdbParams(keywords, values, 1), &PQfinish);
  if (!connection || PQstatus(connection.get()) != CONNECTION_OK)
    throw std::runtime_error(std::string("room history: ") +
                             (connection ? PQerrorMessage(connection.get()) : "out of memory"));
  return connection;
}

// A call waits on the server this long at most once its turn came: a frozen server holds up no
// room's thread until it thaws (statement_timeout ends nothing while it is stopped).
constexpr auto kWait = std::chrono::milliseconds(2000);
// After a wait ran out, calls fail at once for this long rather than wait again.
constexpr auto kQuiet = std::chrono::milliseconds(1000);
using Clock = std::chrono::steady_clock;

struct Stalled : std::runtime_error {
  Stalled() : std::runtime_error("room history: the database did not answer in time") {}
};

// Runs sql, waiting for its result until deadline; throws Stalled past it (the connection is then
// in an unknown state and must be dropped).
Result Run(PGconn* connection, const char* sql, std::initializer_list<std::string> params = {},
           Clock::time_point deadline = Clock::now() + kWait) {
  std::vector<const char*> values;
  for (const std::string& param : params) values.push_back(param.c_str());
  if (PQsendQueryParams(connection, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0) == 0)
    throw std::runtime_error(std::string("room history: ") + PQerrorMessage(connection));
  // The connection blocks on sending (a statement is small); only its answer is waited for.
  while (PQisBusy(connection) != 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw Stalled();
    pollfd ready{PQsocket(connection), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) > 0 && PQconsumeInput(connection) == 0) break;
  }
  // Every result of the statement: the last one, or the first failure.
  Result last(nullptr, &PQclear);
  std::string failure;
  while (PGresult* raw = PQgetResult(connection)) {
    Result result(raw, &PQclear);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) last = std::move(result);
    else if (failure.empty()) failure = PQresultErrorMessage(raw);
  }
  if (failure.empty() && !last) failure = PQerrorMessage(connection);
  if (!failure.empty()) throw std::runtime_error("room history: " + failure);
  return last;
}

Entry Read(PGresult* rows, int row, int first) {
  Entry entry{std::stoll(PQgetvalue(rows, row, first)), PQgetvalue(rows, row, first + 1), {}};
  entry.body = Json::parse(PQgetvalue(rows, row, first + 2), nullptr, false);
  return entry;
}

class Postgres final : public RoomHistory {
 public:
  explicit Postgres(const std::string& uri) : uri_(uri), writer_(Connect(uri)) {
    // Instances starting together make the table once.
    Run(writer_.get(), "BEGIN");
    Run(writer_.get(), "SELECT pg_advisory_xact_lock(7477392)");
    Run(writer_.get(), kTable);
    Run(writer_.get(), kIndex);
    Run(writer_.get(), kAdd);
    Run(writer_.get(), "COMMIT");
    std::random_device random;
    instance_ = std::to_string(random()) + std::to_string(random());
  }

  ~Postgres() override { Unwatch(); }

  void Unwatch() override {
    {
      std::lock_guard lock(stopMutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    if (listener_.joinable()) listener_.join();
  }

  void Append(Entry& entry) override {
    entry.id = 0;  // until it is known to be kept: a failed commit is not asked after
    const Turn turn(*this);
    const Result added = turn.Run("SELECT zr2_room_entry_add($1, $2, $3, $4, $5)",
                                  {entry.room, DumpJson(entry.body), std::to_string(kKeptEntries), kChannel, instance_});
    entry.id = std::stoll(PQgetvalue(added.get(), 0, 0));
  }

  std::vector<Entry> Since(const std::string& room, std::int64_t after) override {
    const Turn turn(*this);
    const Result rows = turn.Run("SELECT id, room, body FROM zr2_room_entries WHERE room = $1 AND id > $2 ORDER BY id",
                                 {room, std::to_string(after)});
    std::vector<Entry> entries;
    for (int row = 0; row < PQntuples(rows.get()); ++row) entries.push_back(Read(rows.get(), row, 0));
    return entries;
  }

  bool Replace(const Entry& entry) override {
    const Turn turn(*this);
    const std::string id = std::to_string(entry.id);
    turn.Run("BEGIN");
    const Result changed = turn.Run("UPDATE zr2_room_entries SET body = $3 WHERE room = $1 AND id = $2",
                                    {entry.room, id, DumpJson(entry.body)});
    const bool found = std::string(PQcmdTuples(changed.get())) != "0";
    if (found) turn.Run("SELECT pg_notify($1, $2)", {kChannel, instance_ + " " + id});
    turn.Run("COMMIT");
    return found;
  }

  void Watch(std::function<void(Entry)> entry, std::function<void()> resync) override {
    listener_ = std::thread([this, entry = std::move(entry), resync = std::move(resync)] { Listen(entry, resync); });
  }

  std::string Describe() const override { return "PostgreSQL"; }

 private:
  // A call's hold on the writer, the connection for calls (made anew when it broke), and its
  // deadline, counted once its turn came (the call before it is bounded by its own): while the
  // server lately did not answer, the call fails at once.
  struct Turn {
    explicit Turn(Postgres& history) : history(history), lock(history.mutex_) {
      if (Clock::now() < history.quietUntil_.load()) throw Stalled();
      if (PQstatus(history.writer_.get()) != CONNECTION_OK) history.writer_ = Connect(history.uri_);
      connection = history.writer_.get();
      deadline = Clock::now() + kWait;
    }
    // A failure ends the call's transaction; a connection left waiting on the server is dropped
    // instead, and calls fail at once for a while.
    Result Run(const char* sql, std::initializer_list<std::string> params = {}) const {
      try {
        return zr2live::Run(connection, sql, params, deadline);
      } catch (const Stalled&) {
        history.writer_.reset();
        history.quietUntil_ = Clock::now() + kQuiet;
        throw;
      } catch (const std::runtime_error&) {
        if (PQtransactionStatus(connection) != PQTRANS_IDLE) PQclear(PQexec(connection, "ROLLBACK"));
        throw;
      }
    }
    Postgres& history;
    std::lock_guard<std::mutex> lock;
    PGconn* connection = nullptr;
    Clock::time_point deadline;
  };

  // Waits for the time given or the end; false at the end.
  bool Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(stopMutex_);
    return !stopped_.wait_for(lock, time, [this] { return stopping_; });
  }

  bool Stopping() {
    std::lock_guard lock(stopMutex_);
    return stopping_;
  }

  void Listen(const std::function<void(Entry)>& deliver, const std::function<void()>& resync) {
    auto backoff = std::chrono::milliseconds(100);
    bool first = true;
    while (!Stopping()) {
      try {
        Connection listener = Connect(uri_);
        Run(listener.get(), (std::string("LISTEN ") + kChannel).c_str());
        // What came while no one listened is in the history: the pages fetch it again.
        if (!first) resync();
        first = false;
        backoff = std::chrono::milliseconds(100);
        while (!Stopping()) {
          pollfd ready{PQsocket(listener.get()), POLLIN, 0};
          if (poll(&ready, 1, 200) < 0) continue;
          if (!PQconsumeInput(listener.get())) throw std::runtime_error(PQerrorMessage(listener.get()));
          std::vector<std::string> ids;
          while (PGnotify* notice = PQnotifies(listener.get())) {
            const std::string payload = notice->extra;
            PQfreemem(notice);
            const size_t space = payload.find(' ');
            if (space != std::string::npos && payload.substr(0, space) != instance_) ids.push_back(payload.substr(space + 1));
          }
          for (const std::string& id : ids) {
            const Result rows = Run(listener.get(), "SELECT id, room, body FROM zr2_room_entries WHERE id = $1", {id});
            if (PQntuples(rows.get()) == 1) deliver(Read(rows.get(), 0, 0));
          }
        }
      } catch (const std::exception&) {
        if (!Pause(backoff)) return;
        backoff = std::min(backoff * 2, std::chrono::milliseconds(5000));
      }
    }
  }

  std::string uri_;
  std::mutex mutex_;  // the writer, one call at a time
  Connection writer_;
  std::atomic<Clock::time_point> quietUntil_{};
  std::string instance_;  // this process's mark on its notices
  std::thread listener_;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<RoomHistory> PostgresHistory(const std::string& uri) { return std::make_unique<Postgres>(uri); }

}  // namespace zr2live
