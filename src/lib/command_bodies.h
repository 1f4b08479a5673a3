#pragma once

// The command bodies as the table calls them: each decodes its arguments in parameter order, runs the room's
// function and turns its value into JSON. One file per room in src/lib/<room>_commands.cpp.

#include "lib/arguments.h"

namespace velmora {

// Platform session, remembered login and device identity.
Result<Json> run_save_platform_session(CommandContext&, const Arguments&);
Result<Json> run_load_platform_session(CommandContext&, const Arguments&);
Result<Json> run_load_remembered_platform_login(CommandContext&, const Arguments&);
Result<Json> run_save_remembered_platform_login(CommandContext&, const Arguments&);
Result<Json> run_get_platform_device_id(CommandContext&, const Arguments&);

// Stored data: the start-up bundle, video tasks, prompt and media templates, image works.
Result<Json> run_bootstrap_app(CommandContext&, const Arguments&);
Result<Json> run_save_media_template(CommandContext&, const Arguments&);
Result<Json> run_delete_media_template(CommandContext&, const Arguments&);
Result<Json> run_update_task(CommandContext&, const Arguments&);
Result<Json> run_delete_task(CommandContext&, const Arguments&);
Result<Json> run_save_template(CommandContext&, const Arguments&);
Result<Json> run_delete_template(CommandContext&, const Arguments&);
Result<Json> run_delete_image_work(CommandContext&, const Arguments&);

// Keys of the user's services, and the single-key commands of earlier versions.
Result<Json> run_store_service_secret(CommandContext&, const Arguments&);
Result<Json> run_remove_service_secret(CommandContext&, const Arguments&);
Result<Json> run_service_secret_statuses(CommandContext&, const Arguments&);
Result<Json> run_store_secret(CommandContext&, const Arguments&);
Result<Json> run_remove_secret(CommandContext&, const Arguments&);
Result<Json> run_has_local_api_key(CommandContext&, const Arguments&);

// Saving the settings record.
Result<Json> run_save_settings(CommandContext&, const Arguments&);

// Model services: connection tests, model discovery, relay wallets and actual costs.
Result<Json> run_test_seedance_connection(CommandContext&, const Arguments&);
Result<Json> run_test_open_ai_connection(CommandContext&, const Arguments&);
Result<Json> run_test_image_ai_connection(CommandContext&, const Arguments&);
Result<Json> run_discover_service_models(CommandContext&, const Arguments&);
Result<Json> run_query_wallet_balance(CommandContext&, const Arguments&);
Result<Json> run_query_wallet_balances(CommandContext&, const Arguments&);
Result<Json> run_refresh_video_task_costs(CommandContext&, const Arguments&);
Result<Json> run_refresh_image_work_costs(CommandContext&, const Arguments&);

// Video generation: submission, the task query and copies of finished videos.
Result<Json> run_submit_video(CommandContext&, const Arguments&);
Result<Json> run_query_video_task(CommandContext&, const Arguments&);
Result<Json> run_download_task_copy(CommandContext&, const Arguments&);

}  // namespace velmora
