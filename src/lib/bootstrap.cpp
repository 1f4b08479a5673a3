/*
 * Gathers the page's start-up data from two databases, one after the other. Settings are read
 * first because the history back-fills depend on them.
 */
#include "lib/bootstrap.h"

#include "image_library/image_work_backfill.h"
#include "services/legacy_backfills.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"

namespace velmora {

Result<BootstrapBundle> bootstrap_app(DatabaseState& databases, const std::optional<std::string>& account) {
  BootstrapBundle bundle;
  {
    // The lock lives in this inner scope, so the two database locks are not held together; an
    // early return on failure releases it too.
    auto local = VL_TRY(lock_local_database(databases));
    bundle.settings = VL_TRY(read_settings(*local));
    bundle.templates = VL_TRY(list_prompt_templates(*local));
    bundle.mediaTemplates = VL_TRY(list_media_templates(*local));
  }
  auto history = VL_TRY(lock_history_database(databases));
  VL_TRY(backfill_all_legacy_image_work_service_ids(*history, bundle.settings));
  VL_TRY(backfill_all_legacy_video_task_service_ids(*history, bundle.settings));
  if (account) {
    bundle.tasks = VL_TRY(list_tasks(*history, *account));
    // Both remaining steps take the list just read, so they must follow list_tasks.
    VL_TRY_STATUS(migrate_unattributed_legacy_video_tasks(*history, *account, bundle.tasks));
    VL_TRY(backfill_video_task_api_service_ids(*history, bundle.settings, *account, bundle.tasks));
  }
  return bundle;
}

}  // namespace velmora
