#pragma once

// Copies of task and image-work rows between databases: at start-up from the local database (where earlier
// versions kept them) into the history database, and from the old history file into the new one when the user
// moves the history folder.

#include "core/error.h"
#include "core/sqlite.h"

namespace velmora {

// What a copy does with a row whose id the destination already holds.
enum class ExistingRows {
  Keep,              // the destination's row stays as it is
  ReplaceSameOwner,  // the source's row replaces one of the same owner (the source is the database in use, so its
                     // rows are the current ones); a row of another owner stays
};

// Copies every task and image-work row of `source` whose id `destination` does not hold yet, oldest first, with
// its owner as stored; existing destination rows are treated as `existing` says and nothing is parsed. The whole
// copy is one transaction: on any failure the destination keeps none of it. A source that has already given its
// local rows to its own file passes that mark on, so a moved history folder does not take them again either.
Status migrate_history_records(Database& source, Database& destination, ExistingRows existing = ExistingRows::Keep);

// The start-up copy from the local database. It runs once per history file: rows the user deleted from the
// history afterwards must not come back at the next start from the old local rows, which are never removed.
// A new history file (a new folder, a removed file) still receives the local rows once.
Status copy_local_rows_into_history(Database& local, Database& history);

}  // namespace velmora
