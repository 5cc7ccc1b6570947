#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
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

Result Run(PGconn* connection, const char* sql, std::initializer_list<std::string> params = {}) {
  std::vector<const char*> values;
  for (const std::string& param : params) values.push_back(param.c_str());
  Result result(PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
                &PQclear);
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(std::string("room history: ") + PQerrorMessage(connection));
  return result;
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
    std::lock_guard lock(mutex_);
    PGconn* connection = Writer();
    try {
      Run(connection, "BEGIN");
      // A room's entries commit one at a time across instances, so their ids come in commit order
      // and a page that resumes after an id misses none.
      Run(connection, "SELECT pg_advisory_xact_lock(7477393, hashtext($1))", {entry.room});
      const std::string body = DumpJson(entry.body);
      const Result added = Run(connection, "INSERT INTO zr2_room_entries(room, body) VALUES($1, $2) RETURNING id",
                               {entry.room, body});
      const std::string id = PQgetvalue(added.get(), 0, 0);
      Run(connection,
          "DELETE FROM zr2_room_entries WHERE room = $1 AND id <= (SELECT id FROM zr2_room_entries WHERE room = $1 "
          "ORDER BY id DESC LIMIT 1 OFFSET $2)",
          {entry.room, std::to_string(kKeptEntries)});
      Run(connection, "SELECT pg_notify($1, $2)", {kChannel, instance_ + " " + id});
      Run(connection, "COMMIT");
      entry.id = std::stoll(id);
    } catch (const std::runtime_error&) {
      // Whether the COMMIT was made is not asked: the entry is shown without its id, and a page
      // that joins later finds it in the history if it was kept.
      entry.id = 0;
      PQclear(PQexec(connection, "ROLLBACK"));
      throw;
    }
  }

  std::vector<Entry> Since(const std::string& room, std::int64_t after) override {
    std::lock_guard lock(mutex_);
    const Result rows = Run(Writer(), "SELECT id, room, body FROM zr2_room_entries WHERE room = $1 AND id > $2 ORDER BY id",
                            {room, std::to_string(after)});
    std::vector<Entry> entries;
    for (int row = 0; row < PQntuples(rows.get()); ++row) entries.push_back(Read(rows.get(), row, 0));
    return entries;
  }

  bool Replace(const Entry& entry) override {
    std::lock_guard lock(mutex_);
    PGconn* connection = Writer();
    const std::string id = std::to_string(entry.id);
    try {
      Run(connection, "BEGIN");
      const Result changed = Run(connection, "UPDATE zr2_room_entries SET body = $3 WHERE room = $1 AND id = $2",
                                 {entry.room, id, DumpJson(entry.body)});
      const bool found = std::string(PQcmdTuples(changed.get())) != "0";
      if (found) Run(connection, "SELECT pg_notify($1, $2)", {kChannel, instance_ + " " + id});
      Run(connection, "COMMIT");
      return found;
    } catch (const std::runtime_error&) {
      PQclear(PQexec(connection, "ROLLBACK"));
      throw;
    }
  }

  void Watch(std::function<void(Entry)> entry, std::function<void()> resync) override {
    listener_ = std::thread([this, entry = std::move(entry), resync = std::move(resync)] { Listen(entry, resync); });
  }

  std::string Describe() const override { return "PostgreSQL"; }

 private:
  // The connection for calls, made anew when it broke.
  PGconn* Writer() {
    if (PQstatus(writer_.get()) != CONNECTION_OK) writer_ = Connect(uri_);
    return writer_.get();
  }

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
  std::string instance_;  // this process's mark on its notices
  std::thread listener_;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<RoomHistory> PostgresHistory(const std::string& uri) { return std::make_unique<Postgres>(uri); }

}  // namespace zr2live
