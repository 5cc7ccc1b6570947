// What was played in a room: its last entries (rolls, table results, counter and mode changes), kept
// where the service keeps its rooms, so that a page that joins or reloads shows the table's history.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zr2live {

using Json = nlohmann::ordered_json;

// An entry's body as text; a text that is not UTF-8 is replaced rather than failing, so every
// entry kept or sent stays valid JSON.
inline std::string DumpJson(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A room keeps this many entries; older ones go in the transaction that adds a newer one.
constexpr size_t kKeptEntries = 500;

struct Entry {
  std::int64_t id = 0;  // rising in a room; 0: not kept (the store failed)
  std::string room;     // the room's channel ("#卓1")
  Json body;            // nick, time, command, answer text and judgement (Feed.h)
};

class RoomHistory {
 public:
  virtual ~RoomHistory() = default;
  // Keeps entry (its id set) and drops the room's entries beyond the last kKeptEntries, in one
  // transaction. Throws std::runtime_error when the store fails.
  virtual void Append(Entry& entry) = 0;
  // The room's kept entries after id `after`, oldest first. Throws std::runtime_error.
  virtual std::vector<Entry> Since(const std::string& room, std::int64_t after) = 0;
  // The kept entry of entry.room with entry.id, its body as given; false when the room keeps no
  // such entry. Other processes on the store learn of it as of a new entry. Throws std::runtime_error.
  virtual bool Replace(const Entry& entry) = 0;
  // Entries kept by other processes on the same store, as they come (called from a thread of the
  // history's own); `resync` when some may have been missed (the link to the store was lost).
  // Nothing is ever called on a store no other process writes to.
  virtual void Watch(std::function<void(Entry)> entry, std::function<void()> resync) {
    (void)entry;
    (void)resync;
  }
  // Stops what Watch started; nothing is called after it returns.
  virtual void Unwatch() {}
  // What the history is, for the log.
  virtual std::string Describe() const = 0;
};

// In this process's memory only (a service on INI files): lost when it stops.
std::unique_ptr<RoomHistory> MemoryHistory();
// In a table of the SQLite settings database at path (one machine).
std::unique_ptr<RoomHistory> SqliteHistory(const std::string& path);
// In a table of a PostgreSQL database, shared by the instances on it; entries reach the other
// instances through LISTEN/NOTIFY.
std::unique_ptr<RoomHistory> PostgresHistory(const std::string& uri);

}  // namespace zr2live
