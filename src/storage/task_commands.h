#pragma once

// The page's two edits of a stored video task, for the signed-in account.

#include <string_view>

#include "core/error.h"
#include "storage/database_state.h"
#include "storage/owned_files.h"
#include "records/video_task.h"

namespace velmora {

// Stores the page's task as it comes (status included), under the owner guard of write_task, except that a task
// without `outputPath` keeps the stored one: the page's copy may predate the download that saved the video. The
// caller holds the task's lock and refuses tasks deleted in this run (TaskLocks::withdrawn).
Status update_task(DatabaseState& databases, VideoTask task, std::string_view account);

// Deletes the account's task; with files, also its result folder or output file inside the output folder (see
// remove_task_output). The caller holds the task's lock. The files go first: when they cannot be removed the task
// stays, so the user can retry.
Status delete_task(DatabaseState& databases, std::string_view id, DeleteFiles files, std::string_view account);

}  // namespace velmora
