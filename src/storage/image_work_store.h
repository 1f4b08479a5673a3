#pragma once

// The image works library in the history database: the one place that reads and writes its rows. The caller
// of the operations that take a connection holds the history lock.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/sqlite.h"
#include "records/image_work.h"
#include "storage/database_state.h"
#include "storage/json_rows.h"
#include "storage/owned_files.h"

namespace velmora {

// One work of the account. No such row (also another account's) is the no-row database error; a row that does
// not read is a DataFormat error. The id is used as given.
Result<ImageWork> read_image_work(Database& history, std::string_view id, std::string_view account);

// The account's works, newest first (ties by id, descending). A row that does not read is left out and named
// on standard error: one damaged row must not hide the whole library.
Result<std::vector<ImageWork>> list_image_works_for_account(Database& history, std::string_view account);

// Every owner's works that may lack their service attribution (see attribution_gaps.h), read through the index
// that holds only those, by owner and newest first. Rows that do not read are left out.
Result<std::vector<OwnedRecord<ImageWork>>> image_works_that_may_lack_attribution(Database& history);

// A new work of the account.
Status insert_image_work(Database& history, const ImageWork& work, std::string_view account);

// Writes the work over its stored row of the account.
Status update_image_work(Database& history, const ImageWork& work, std::string_view account);

// Deletes the account's work; with files, first its image and then its side file, each only when it lies inside
// the output folder. When a file cannot be removed the work stays, so the user can retry.
Status delete_image_work(DatabaseState& databases, std::string_view id, DeleteFiles files, std::string_view account);

}  // namespace velmora
