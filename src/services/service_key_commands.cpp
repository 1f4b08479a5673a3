#include "services/service_key_commands.h"

#include <algorithm>

#include "core/text.h"
#include "services/identity_ledger.h"
#include "services/key_migration.h"
#include "services/model_resolution.h"
#include "services/platform_session.h"
#include "services/service_keys.h"
#include "services/service_lists.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

Result<std::string> non_empty_key(std::string_view value) {
  const std::string_view key = trim(value);
  if (key.empty()) return fail_message("密钥不能为空。");
  return std::string(key);
}

Status check_legacy_kind(std::string_view kind) {
  if (std::ranges::find(kLegacyKeyKinds, kind) == kLegacyKeyKinds.end()) return fail_message("不支持的凭据类型。");
  return {};
}

Result<std::string> service_id_open_to_change(std::string_view service_id) {
  std::string id = VL_TRY(normalize_service_id(service_id));
  if (is_managed_service_id(id)) return fail_message(std::string(kManagedServiceUnchangeable));
  return id;
}

Result<PlatformSession> session_of(const CredentialContext& context, std::string_view expected_account_id) {
  return active_platform_session_for_expected_account(context.data_dir, context.secrets, expected_account_id);
}

}  // namespace

Result<bool> store_service_secret(const CredentialContext& context, std::string_view service_id,
                                  std::string_view value, std::string_view expected_account_id) {
  const std::string id = VL_TRY(service_id_open_to_change(service_id));
  const std::string key = VL_TRY(non_empty_key(value));
  auto local = VL_TRY(lock_local_database(context.databases));
  const AppSettings saved = VL_TRY(read_settings(*local));
  const auto saved_ids = all_api_service_ids(saved);
  if (std::ranges::find(saved_ids, id) == saved_ids.end()) {
    return fail_message("指定的 API 服务尚未保存，已拒绝创建孤立凭据。");
  }
  const auto session = VL_TRY(session_of(context, expected_account_id));
  VL_TRY_STATUS(context.secrets.set_secret(VL_TRY(service_secret_entry(session.user.id, id)), key));
  return true;
}

Status remove_service_secret(const CredentialContext& context, std::string_view service_id,
                             std::string_view expected_account_id) {
  const std::string id = VL_TRY(service_id_open_to_change(service_id));
  const auto session = VL_TRY(session_of(context, expected_account_id));
  auto local = VL_TRY(lock_local_database(context.databases));
  const AppSettings saved = VL_TRY(read_settings(*local));
  const auto ledger = VL_TRY(read_api_service_identity_ledger(*local));
  if (!is_known_api_service_id(saved, ledger, id)) {
    return fail_message("指定的 API 服务从未保存，已拒绝删除未知凭据。");
  }
  VL_TRY(configured_service_ids_for_session(context.secrets, session.user.id, saved));
  return context.secrets.delete_secret(VL_TRY(service_secret_entry(session.user.id, id)));
}

Result<std::vector<std::string>> service_secret_statuses(const CredentialContext& context,
                                                         const std::vector<std::string>& service_ids,
                                                         std::string_view expected_account_id) {
  const auto session = VL_TRY(session_of(context, expected_account_id));
  auto asked = VL_TRY(normalized_unique_service_ids(service_ids));
  const AppSettings saved = VL_TRY(read_settings_locked(context.databases));
  const auto configured = VL_TRY(configured_service_ids_for_session(context.secrets, session.user.id, saved));
  std::erase_if(asked, [&](const std::string& id) { return std::ranges::find(configured, id) == configured.end(); });
  return asked;
}

Status store_secret(const CredentialContext& context, std::string_view kind, std::string_view value,
                    std::string_view expected_account_id) {
  VL_TRY_STATUS(check_legacy_kind(kind));
  const std::string key = VL_TRY(non_empty_key(value));
  const auto session = VL_TRY(session_of(context, expected_account_id));
  // Each kind keeps its own entry: a key given for one kind must not replace the key of another.
  VL_TRY_STATUS(context.secrets.set_secret(legacy_account_key_entry(session.user.id, kind), key));
  const AppSettings saved = VL_TRY(read_settings_locked(context.databases));
  const auto configured = VL_TRY(configured_service_ids_for_session(context.secrets, session.user.id, saved));
  // The migration copies the key only into saved services that may receive it and then deletes the older entry:
  // with no such service the key is gone, and the caller must not hear that it was stored.
  for (const auto& id : configured) {
    if (is_managed_service_id(id)) continue;
    const auto held = VL_TRY(read_non_empty_password(context.secrets, VL_TRY(service_secret_entry(session.user.id, id))));
    if (held == key) return {};
  }
  return fail_message("没有可接收此密钥的 API 服务，密钥未保存。");
}

Status remove_secret(const CredentialContext& context, std::string_view kind, std::string_view expected_account_id) {
  VL_TRY_STATUS(check_legacy_kind(kind));
  const auto session = VL_TRY(session_of(context, expected_account_id));
  const AppSettings saved = VL_TRY(read_settings_locked(context.databases));
  for (const auto& id : all_api_service_ids(saved)) {
    VL_TRY_STATUS(context.secrets.delete_secret(VL_TRY(service_secret_entry(session.user.id, id))));
  }
  for (const auto older_kind : kLegacyKeyKinds) {
    VL_TRY_STATUS(context.secrets.delete_secret(legacy_account_key_entry(session.user.id, older_kind)));
  }
  return {};
}

Result<bool> has_local_api_key(const CredentialContext& context, std::string_view expected_account_id) {
  const auto session = VL_TRY(session_of(context, expected_account_id));
  const AppSettings saved = VL_TRY(read_settings_locked(context.databases));
  return !VL_TRY(configured_service_ids_for_session(context.secrets, session.user.id, saved)).empty();
}

}  // namespace velmora
