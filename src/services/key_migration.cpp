#include "services/key_migration.h"

#include <algorithm>
#include <map>

#include "core/text.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/model_resolution.h"
#include "services/service_keys.h"
#include "services/service_lists.h"
#include "storage/settings_defaults.h"

namespace velmora {
namespace {

std::optional<std::string> api_root(std::string_view base_url) {
  auto normal = validated_model_service_base_url(base_url);
  if (!normal) return std::nullopt;
  return video_api_root(*normal);
}

// A service id may stand in more than one list (saving refuses that, but a stored record may still hold it);
// the older key goes to it only when every profile of that id is on the relay's root.
bool older_key_may_reach_service(const AppSettings& saved, std::string_view id) {
  bool found = false;
  for (const auto& list : kServiceCategoryLists) {
    for (const auto& profile : saved.*list.profiles) {
      if (trim(profile.id) != id) continue;
      if (!legacy_key_may_reach(profile.baseUrl)) return false;
      found = true;
    }
  }
  return found;
}

}  // namespace

bool legacy_key_may_reach(std::string_view base_url) {
  static const std::optional<std::string> relay_root = api_root(relay_base_url());
  const auto root = api_root(base_url);
  return root && relay_root && *root == *relay_root;
}

Result<std::optional<std::string>> legacy_unified_api_key_for_session(SecretStore& secrets, std::string_view user_id) {
  for (const auto kind : kLegacyKeyKinds) {
    if (auto key = VL_TRY(read_non_empty_password(secrets, legacy_account_key_entry(user_id, kind)))) return key;
  }
  std::optional<std::string> first;
  for (const auto kind : kLegacyKeyKinds) {
    auto key = VL_TRY(read_non_empty_password(secrets, legacy_shared_key_entry(kind)));
    if (!key) continue;
    VL_TRY_STATUS(secrets.set_secret(legacy_account_key_entry(user_id, kind), *key));
    if (!first) first = std::move(key);
  }
  if (!first) return first;
  // Every shared key now sits in this account's entries; no other account takes them over.
  for (const auto kind : kLegacyKeyKinds) VL_TRY_STATUS(secrets.delete_secret(legacy_shared_key_entry(kind)));
  return first;
}

Result<std::vector<std::string>> configured_service_ids_for_session(SecretStore& keychain, std::string_view user_id,
                                                                    const AppSettings& saved) {
  const auto ids = VL_TRY(normalized_unique_service_ids(all_api_service_ids(saved)));
  // Every entry this may read is fetched in one exchange with the keychain: the start, each settings save and
  // each key status check come here, and a lookup per saved service would cost each of them one round trip more.
  std::vector<std::string> entries;
  for (const auto kind : kLegacyKeyKinds) {
    entries.push_back(legacy_account_key_entry(user_id, kind));
    entries.push_back(legacy_shared_key_entry(kind));
  }
  for (const auto& id : ids) {
    if (!is_managed_service_id(id)) entries.push_back(VL_TRY(service_secret_entry(user_id, id)));
  }
  auto secrets = VL_TRY(PrefetchedSecrets::read(keychain, entries));
  const auto older_key = VL_TRY(legacy_unified_api_key_for_session(secrets, user_id));

  std::map<std::string, std::string, std::less<>> keys;  // service id -> its key, for the services that have one
  for (const auto& id : ids) {
    if (is_managed_service_id(id)) continue;
    const std::string entry = VL_TRY(service_secret_entry(user_id, id));
    auto key = VL_TRY(read_non_empty_password(secrets, entry));
    if (!key && older_key && older_key_may_reach_service(saved, id)) {
      VL_TRY_STATUS(secrets.set_secret(entry, *older_key));
      key = older_key;
    }
    if (key) keys.emplace(id, std::move(*key));
  }

  if (older_key) {
    // The migration is over once the saved services have their copies: an older entry left behind would hand
    // its key to a service added later, which must get its own.
    for (const auto kind : kLegacyKeyKinds) {
      VL_TRY_STATUS(secrets.delete_secret(legacy_account_key_entry(user_id, kind)));
    }
  }

  std::vector<std::string> configured;
  for (const auto& id : ids) {
    if (is_managed_service_id(id) || keys.contains(id)) configured.push_back(id);
  }
  return configured;
}

void apply_api_service_key_configuration(AppSettings& settings, const std::vector<std::string>& configured_ids) {
  for (const auto& list : kServiceCategoryLists) {
    for (auto& profile : settings.*list.profiles) {
      profile.keyConfigured = is_managed_service_id(profile.id) || std::ranges::find(configured_ids, profile.id) != configured_ids.end();
    }
  }
  const auto any_configured = [](const std::vector<ApiServiceProfile>& profiles) {
    return std::ranges::any_of(profiles, &ApiServiceProfile::keyConfigured);
  };
  settings.seedanceKeyConfigured = any_configured(settings.videoApiServices);
  settings.openAiKeyConfigured = any_configured(settings.promptApiServices);
  settings.imageAiKeyConfigured = any_configured(settings.imageApiServices);
}

Status refresh_api_service_key_configuration(AppSettings& settings, SecretStore& secrets, std::string_view user_id) {
  const auto configured = VL_TRY(configured_service_ids_for_session(secrets, user_id, settings));
  apply_api_service_key_configuration(settings, configured);
  return {};
}

}  // namespace velmora
