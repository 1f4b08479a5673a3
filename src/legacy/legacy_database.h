#pragma once

// Reading the task rows of an older installation's SQLite database. The file comes from anywhere (a backup, a
// download, a stranger's disk), so it is treated as hostile: it is copied into a private temporary folder and
// read there, never opened in place, so no journal or shared-memory file is ever left beside the original; the
// copy is opened as a plain file name (no URI options), with SQLite's defensive mode, no trust in functions
// named by its schema, low limits, and a clock that stops a query which runs too long (a `tasks` view built on
// a recursive query would otherwise hold the command for ever). The clock counts SQLite's own work only, never
// the time the caller spends on the rows. The database and its journals are copied only as far as the size they
// announce, and at most 4 GiB each.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace velmora::library_import {

inline constexpr std::chrono::milliseconds kLegacyQueryTime{5000};

// Hands the text of every text row to `take_row`, newest `created_at` first. A failing row ends the reading
// with the rows handed so far; a query stopped by the clock is an error.
Status for_each_database_row(const std::filesystem::path& database,
                             const std::function<void(std::string_view)>& take_row,
                             std::chrono::milliseconds query_time = kLegacyQueryTime);

// The rows' JSON values, newest `created_at` first. Rows that are not text or not JSON are passed over, and a
// failing row ends the reading with the rows read so far; a query stopped by the clock is an error.
Result<std::vector<Json>> read_database_records(const std::filesystem::path& database,
                                                std::chrono::milliseconds query_time = kLegacyQueryTime);

}  // namespace velmora::library_import
