#include "image_library/image_work_backfill.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/fs.h"
#include "core/text.h"
#include "services/task_attribution.h"
#include "storage/image_work_store.h"
#include "services/legacy_backfills.h"
#include "records/settings.h"

namespace velmora {
namespace {

// Gives the work the service id and address it lacks, when its service is certain; true when it changed.
bool fill_attribution(const AppSettings& settings, ImageWork& work) {
  auto fill = service_attribution_fill(settings.imageApiServices, work.apiServiceId, work.apiBaseUrl,
                                       [&] { return image_work_api_service_id(settings, work); });
  if (!fill) return false;
  if (fill->service_id) work.apiServiceId = std::move(*fill->service_id);
  if (fill->base_url) work.apiBaseUrl = std::move(*fill->base_url);
  return true;
}

// Fills the work's attribution and writes the row and its side file when that changed it; true when it did.
Result<bool> backfill_image_work(Database& history, const AppSettings& settings, std::string_view account,
                                 ImageWork& work) {
  if (!fill_attribution(settings, work)) return false;
  VL_TRY_STATUS(update_image_work(history, work, account));
  rewrite_image_work_side_file(work);
  return true;
}

}  // namespace

// The side file follows the row, but only next to an image that is still there; a failed write is not worth
// failing the caller over.
void rewrite_image_work_side_file(const ImageWork& work) {
  const auto image = path_from_outside(work.output.path);
  std::error_code error;
  if (!image || !std::filesystem::is_regular_file(*image, error)) return;
  (void)write_file_atomically(work.output.path + ".parameters.json", write_image_work_pretty_json(work));
}

Result<std::size_t> backfill_image_work_api_service_ids(Database& history, const AppSettings& settings,
                                                        std::string_view account, std::vector<ImageWork>& works) {
  if (settings.imageApiServices.empty()) return 0;
  std::size_t changed = 0;
  for (auto& work : works) changed += VL_TRY(backfill_image_work(history, settings, account, work)) ? 1 : 0;
  return changed;
}

Result<std::size_t> backfill_all_legacy_image_work_service_ids(Database& history, const AppSettings& settings) {
  if (settings.imageApiServices.empty()) return 0;
  auto owned = VL_TRY(image_works_that_may_lack_attribution(history));
  std::size_t changed = 0;
  for (auto& [account, work] : owned) changed += VL_TRY(backfill_image_work(history, settings, account, work)) ? 1 : 0;
  return changed;
}

}  // namespace velmora
