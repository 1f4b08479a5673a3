#pragma once

// Image work rows of the history database, read and deleted for one account. The caller of the operations that
// take a connection holds the history lock.

#include <string_view>

#include "core/error.h"
#include "core/sqlite.h"
#include "records/image_work.h"
#include "storage/database_state.h"
#include "storage/owned_files.h"

namespace velmora {

// One work of the account. No such row (also another account's) is the no-row database error; a row that does
// not read is a DataFormat error. The id is used as given.
Result<ImageWork> read_image_work(Database& history, std::string_view id, std::string_view account);

// Deletes the account's work; with files, first its image and then its side file, each only when it lies inside
// the output folder. When a file cannot be removed the work stays, so the user can retry.
Status delete_image_work(DatabaseState& databases, std::string_view id, DeleteFiles files, std::string_view account);

}  // namespace velmora
