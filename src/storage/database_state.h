#pragma once

// The two long-lived database connections of the process and their locks. Set-up opens both; every later use
// goes through lock_local_database / lock_history_database, which answer the fixed sentence of a lock whose
// holder failed half-way.

#include <filesystem>
#include <optional>

#include "core/error.h"
#include "core/locks.h"
#include "core/sqlite.h"

namespace velmora {

// No thread ever holds both database locks, so no two commands can wait on each other.
inline constexpr LockExclusion kDatabaseLockExclusion{"database"};

struct DatabaseState {
  // Empty only in tests that never touch a database.
  Guarded<std::optional<Database>> local_db{std::nullopt, &kDatabaseLockExclusion};
  Guarded<std::optional<Database>> history_db{std::nullopt, &kDatabaseLockExclusion};
  // The history file that is open now; replaced only when a settings save moves the history folder.
  Guarded<std::filesystem::path> history_db_path;
};

// The failures of a refused (poisoned) database lock.
AppError local_database_lock_error();
AppError history_database_lock_error();

// A held database lock; the connection is usable for as long as the guard lives.
class DatabaseGuard {
 public:
  explicit DatabaseGuard(Guard<std::optional<Database>> guard) : guard_(std::move(guard)) {}

  Database& operator*() const { return **guard_; }
  Database* operator->() const { return &**guard_; }

 private:
  Guard<std::optional<Database>> guard_;
};

// Waits for the lock. A poisoned lock answers its sentence; a connection that was never opened answers a
// database error rather than crashing.
Result<DatabaseGuard> lock_local_database(DatabaseState& databases);
Result<DatabaseGuard> lock_history_database(DatabaseState& databases);

}  // namespace velmora
