#pragma once

// Video tasks and image works of older versions may lack the service they were made with, and the back-fills
// give every account's such records what the configured services still determine. A record can only be changed
// there when its `apiServiceId` or its `apiBaseUrl` is blank, which in a history of thousands is a handful of
// rows. The condition below, over a row's `json` column, holds for each of them; the partial indexes built on it
// let the back-fills find those rows without reading the others, so what another account keeps costs a start
// nothing.
//
// It may hold for more rows than needed: text that only starts with white space, and text SQLite cannot read as
// JSON (the record reader then judges it, as it judges every row). It never holds for a row that is not text:
// such a row is never read as a record.

#include <string>
#include <string_view>

namespace velmora {

// The partial indexes of the history database over the rows the condition holds for, newest first per owner.
inline constexpr std::string_view kTasksLackingAttributionIndex = "tasks_lacking_attribution_idx";
inline constexpr std::string_view kImageWorksLackingAttributionIndex = "image_works_lacking_attribution_idx";

// The condition, as SQL over the column `json`, with no parameters.
const std::string& may_lack_service_attribution_sql();

}  // namespace velmora
