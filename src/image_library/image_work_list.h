#pragma once

// The works library of one account as the history database holds it.

#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/sqlite.h"
#include "records/image_work.h"

namespace velmora {

// The account's works, newest first (ties by id, descending). One row that does not read fails the whole list
// with a data-format error: a library that silently dropped a work would look as if it had been deleted.
// The caller holds the history database lock.
Result<std::vector<ImageWork>> list_image_works_for_account(Database& history, std::string_view account_id);

}  // namespace velmora
