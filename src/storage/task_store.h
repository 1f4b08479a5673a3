#pragma once

// The only access to video task rows in the history database. Every operation works for one account: an
// account never sees, changes or deletes another's task, and a task keeps the owner it was first written with.
// The caller holds the history lock for the whole operation.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/sqlite.h"
#include "records/video_task.h"
#include "storage/json_rows.h"

namespace velmora {

// The account's tasks, newest `createdAt` (as first written) first, each with its canonical status. Rows that
// do not read are left out; only a database failure fails the listing.
Result<std::vector<VideoTask>> list_tasks(Database& history, std::string_view account);

// The tasks of every account, the ownerless ones included, that may lack part of their service attribution (a
// blank `apiServiceId` or `apiBaseUrl`): owners in order, each owner's newest first, with canonical statuses.
// They are found through an index, so no other row is read. Rows that do not read are left out.
Result<std::vector<OwnedRecord<VideoTask>>> tasks_that_may_lack_attribution(Database& history);

// Inserts the task for the account or updates the account's row of that id (status and JSON; the owner and the
// creation time keep their first values). An id owned by another account is refused and that row is unchanged.
Status write_task(Database& history, const VideoTask& task, std::string_view account);

// Updates the account's row of that id and never inserts one: what a follower of a stored task writes back, so a
// task deleted meanwhile stays deleted. No such row is the no-row database error; another account's row is refused
// as in `write_task` and stays unchanged.
Status rewrite_task(Database& history, const VideoTask& task, std::string_view account);

// One task of the account with its canonical status. No such row (also another account's) is the no-row
// database error; a row that does not read is a DataFormat error.
Result<VideoTask> get_task(Database& history, std::string_view id, std::string_view account);

// The `outputPath` of every stored task of any account but the task `id`, as stored: what a deletion of that task
// must leave in place. Rows that do not read are left out.
Result<std::vector<std::string>> output_paths_of_other_tasks(Database& history, std::string_view id);

// Whether a task of any account is still queued or running, by the status as last written.
Result<bool> any_task_active(Database& history);

}  // namespace velmora
