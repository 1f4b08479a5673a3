#pragma once

// The works library of one account as the history database holds it.

#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/sqlite.h"
#include "records/image_work.h"

namespace velmora {

// The account's works, newest first (ties by id, descending). A row that does not read is left out and named
// on standard error: one damaged row must not hide the whole library. The caller holds the history lock.
Result<std::vector<ImageWork>> list_image_works_for_account(Database& history, std::string_view account_id);

}  // namespace velmora
