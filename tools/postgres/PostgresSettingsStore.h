// The settings in a PostgreSQL database, so that several instances of the web service on several
// machines share their rooms. The rows are those of the SQLite store (RowSettings.h), in tables
// named zr2_*, so every read and change gives what it gives on the INI files.
//
// A view reads in one REPEATABLE READ transaction from its first read; values read are kept for
// later snapshots that see the same transactions committed (the same rows). A change runs in a
// READ COMMITTED transaction and first takes a transaction-scoped advisory lock on each section it
// reads or writes, waiting for them in one order only (a change that needs one out of order begins
// again with all of them declared and taken up front), so no two changes wait for each other in a
// circle: whoever plans a change of a section has every earlier change of it committed and visible,
// and no other change of it can commit until this one has, so no update is lost however many
// instances write. Changes of one instance that wait while one is made join its transaction, each
// under a savepoint of its own (one refused is rolled back alone), and share its one COMMIT; each
// is answered after COMMIT returns. A change's savepoint and locks go in one round trip with its
// first read (libpq's pipeline mode).
//
// Every wait on the server ends at a deadline of this side's own (non-blocking libpq and poll()),
// counted from when the call's request began: a wait over it, a server that cannot be reached or a
// connection that broke is a failure of the store (a change not made, never a wrong answer). A
// connection that broke at COMMIT is settled by asking the server, on a new connection, about the
// transaction's id; when that cannot be learned in time every change of the batch fails as
// UnknownOutcome. Broken
// connections are dropped and new ones made (after a failed one, with a growing backoff), so the
// store recovers by itself when the server is back.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "stores/RowSettings.h"

namespace zr2 {

class PostgresSettingsStore final : public DatabaseSettingsStore {
 public:
  // The layout this program writes and the newest it reads.
  static constexpr int kSchemaVersion = 1;

  // Whether text names a PostgreSQL database (a postgresql:// or postgres:// connection URI).
  static bool IsUri(std::string_view text);

  // Batches of changes open at once, each on a connection of its own.
  static constexpr size_t kBatches = 8;

  // Connects to the database of a libpq connection URI, creating or upgrading the tables. Throws
  // std::runtime_error with a message for a person when it cannot be reached or was written by a
  // newer program. Changes run side by side up to batches at once; more wait to join a batch.
  explicit PostgresSettingsStore(const std::string& uri, size_t batches = kBatches);
  PostgresSettingsStore(const PostgresSettingsStore&) = delete;
  PostgresSettingsStore& operator=(const PostgresSettingsStore&) = delete;

  // The URI without its password.
  std::string Name() const override;
  Commits CommitsMade() const override;
  int WaitingChanges() const override;

  class Impl;

 private:
  Impl& impl() const;
};

}  // namespace zr2
