#pragma once

// Works stored by older versions lack the image service they came from, or its address. Before any key is sent
// on a work's behalf the service must be certain, so these back-fills fill in what the configured image services
// still determine beyond doubt, and leave every other work as it is. The caller holds the history lock.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/sqlite.h"
#include "records/image_work.h"

namespace velmora {

struct AppSettings;

// Writes the work as pretty JSON over "<image path>.parameters.json" when the image file is still there;
// a failure is ignored.
void rewrite_image_work_side_file(const ImageWork& work);

// Fills the service id and a blank address of the given works of `account` in place, rewriting each changed
// row and its side file. Answers how many works changed; the first database failure stops it.
Result<std::size_t> backfill_image_work_api_service_ids(Database& history, const AppSettings& settings,
                                                        std::string_view account, std::vector<ImageWork>& works);

// The same over every account's works, reading only those that may lack attribution (attribution_gaps.h). A
// row that does not read is passed over (it cannot be back-filled, and it must not stop the others).
Result<std::size_t> backfill_all_legacy_image_work_service_ids(Database& history, const AppSettings& settings);

}  // namespace velmora
