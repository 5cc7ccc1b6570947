// The settings in one SQLite database instead of two INI files, for the tools (the web service's
// rooms, or a bot that keeps many channels).
//
// The database holds what the two files would hold, row by row: each file's sections in order, each
// section's entries in order, names and values as the file would spell them (escaped as the INI
// store escapes them, after the round trip through the code page). So every read and every change
// gives what it gives on the INI files, names the code page cannot hold are refused the same way,
// and an export writes the very bytes the INI store would have written.
//
// A view reads in one SQLite read transaction from its first read, so a call sees one snapshot (a
// name it read reads the same all the call); after a change it reads the database as the commit of
// its change left it. A change runs its plan on the current rows inside a write transaction
// (BEGIN IMMEDIATE) under a savepoint of its own; it touches only the rows of its names, found
// through indexes, whatever the number of sections. Changes that wait while one is made join its
// transaction, each in turn under its own savepoint (a change refused or failed is rolled back
// alone), and the last of them commits: one sync for all, each answered once it is on disk. A
// change that would write what an earlier change of the batch read or wrote is rolled back and made
// again in the next batch, so each view's reads after its change match what its change did.
// Calls side by side each use a connection of their own from a small pool; the journal is a WAL,
// so reads never wait for a write, and writers wait for each other (threads in turn, other
// processes through SQLite's busy timeout) rather than fail. A view lets its snapshot go
// before its change waits for its turn, and the log is checkpointed after calls rather than at each
// commit, where the committing call's own snapshots would keep it from ever being emptied.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stores/RowSettings.h"

namespace zr2 {

class SqliteSettingsStore final : public DatabaseSettingsStore {
 public:
  // The layout this program writes and the newest it reads.
  static constexpr int kSchemaVersion = 1;
  // What the write-ahead log (PATH-wal) stays under while changes come steadily, from any number of
  // threads and processes: it is emptied once it holds 1 MiB, and no snapshot of a call waits out
  // another call's change.
  static constexpr std::int64_t kLogBound = 4 << 20;

  // Opens the database at path, creating it when missing. Throws std::runtime_error with a message
  // for a person when it cannot be opened, is no settings database or was written by a newer program.
  explicit SqliteSettingsStore(const std::filesystem::path& path);
  SqliteSettingsStore(const SqliteSettingsStore&) = delete;
  SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

  const std::filesystem::path& Path() const;

  std::string Name() const override;

  Commits CommitsMade() const override;
  int WaitingChanges() const override;

  class Impl;

 private:
  Impl& impl() const;
};

}  // namespace zr2
