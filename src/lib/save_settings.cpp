#include "lib/save_settings.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/image_work_backfill.h"
#include "services/identity_ledger.h"
#include "services/key_migration.h"
#include "services/keyed_request.h"
#include "services/service_keys.h"
#include "services/service_profiles.h"
#include "services/platform_base_url.h"
#include "services/platform_session.h"
#include "storage/history_move.h"
#include "services/legacy_backfills.h"
#include "storage/settings_normalize.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

// The session whose keys this save may look at, or none. A blank account id is only accepted while nobody
// active is signed in: otherwise a caller that does not name the account could act on its keys.
Result<std::optional<PlatformSession>> session_for_save(const CredentialContext& context,
                                                        std::string_view expected_account_id) {
  if (!trim(expected_account_id).empty()) {
    return std::optional<PlatformSession>(VL_TRY(active_platform_session_for_expected_account(
        context.data_dir, context.secrets, expected_account_id)));
  }
  auto session = read_platform_session(context.data_dir, SessionFile::Remembered, context.secrets);
  if (!session) session = read_platform_session(context.data_dir, SessionFile::Runtime, context.secrets);
  if (session && session->user.status == "active") {
    return fail_message("缺少发起操作的账号标识，已拒绝访问账号凭据。");
  }
  return std::optional<PlatformSession>();
}

// Where a managed service added now must point; signed out, nothing managed can be added.
std::optional<std::string> managed_base_url(const std::optional<PlatformSession>& session) {
  if (!session) return std::nullopt;
  return managed_platform_base_url(*session);
}

// A stored row that no longer reads is about to be replaced; the user's only copy of those settings is kept
// beside the databases first.
Status keep_unreadable_settings_row(Database& local, const std::filesystem::path& app_data_dir,
                                    const std::string& reason) {
  const auto text = VL_TRY(read_stored_settings_text(local));
  if (!text) return {};
  const auto copy = app_data_dir / ("settings-unreadable-" + utc_millisecond_stamp() + ".json");
  VL_TRY_STATUS(write_file_atomically(copy, *text, FileMode::OwnerOnly));
  const std::string report =
      "stored settings did not read (" + reason + "); kept them in " + copy.string() + " before saving\n";
  std::fputs(report.c_str(), stderr);
  return {};
}

bool same_service_address(std::string_view before, std::string_view after) {
  const auto validated_before = validated_model_service_base_url(before);
  const auto validated_after = validated_model_service_base_url(after);
  if (validated_before && validated_after) return *validated_before == *validated_after;
  return before == after;
}

// The services that stay saved under a new address. Their keys were entered for the old address: sending one to
// a host the user never gave it to could hand it to a stranger, so the user enters the key again for the new one.
Result<std::vector<std::string>> services_given_a_new_address(const AppSettings& previous, const AppSettings& next) {
  const auto before = VL_TRY(api_service_credential_targets(previous));
  std::vector<std::string> moved;
  for (const auto& [id, target] : VL_TRY(api_service_credential_targets(next))) {
    const auto old = before.find(id);
    if (old != before.end() && !same_service_address(old->second.baseUrl, target.baseUrl)) moved.push_back(id);
  }
  return moved;
}

// Reads the previous settings, checks the ledger and the managed services against them, sets the key flags and
// writes the ledger and the record, all in one transaction: a refusal changes neither.
Result<AppSettings> store_settings_and_ledger(const CredentialContext& context, AppSettings next,
                                              const std::optional<PlatformSession>& session) {
  auto local = VL_TRY(lock_local_database(context.databases));
  auto transaction = VL_TRY(Transaction::begin(*local));
  const StoredSettings previous = VL_TRY(read_stored_settings(*local));
  VL_TRY_STATUS(validate_managed_default_profiles(previous.settings, next, managed_base_url(session)));
  const auto ledger = VL_TRY(read_api_service_identity_ledger(*local));
  const auto ledger_rows = VL_TRY(prepare_api_service_identity_ledger(ledger, previous.settings, next));
  if (session) {
    // The services saved before this save: one added now has no key yet.
    auto configured = VL_TRY(configured_service_ids_for_session(context.secrets, session->user.id, previous.settings));
    for (const auto& id : VL_TRY(services_given_a_new_address(previous.settings, next))) {
      VL_TRY_STATUS(context.secrets.delete_secret(VL_TRY(service_secret_entry(session->user.id, id))));
      std::erase(configured, id);
    }
    apply_api_service_key_configuration(next, configured);
  }
  VL_TRY_STATUS(write_api_service_identity_ledger(*local, ledger_rows));
  if (previous.unreadable_reason) {
    VL_TRY_STATUS(keep_unreadable_settings_row(*local, context.data_dir, *previous.unreadable_reason));
  }
  VL_TRY_STATUS(write_settings(*local, next));
  VL_TRY_STATUS(transaction.commit());
  return next;
}

}  // namespace

Result<AppSettings> save_settings(const CredentialContext& context, AppSettings settings,
                                  std::string_view expected_account_id) {
  normalize_settings(settings, SettingsNormalization::ForSave);
  const auto session = VL_TRY(session_for_save(context, expected_account_id));
  auto move = VL_TRY(prepare_history_move(context.databases, settings.historyDirectory, context.data_dir));

  settings = VL_TRY(store_settings_and_ledger(context, std::move(settings), session));

  if (move) VL_TRY_STATUS(complete_history_move(context.databases, std::move(*move)));
  {
    auto history = VL_TRY(lock_history_database(context.databases));
    VL_TRY(backfill_all_legacy_image_work_service_ids(*history, settings));
    VL_TRY(backfill_all_legacy_video_task_service_ids(*history, settings));
  }
  return settings;
}

}  // namespace velmora
