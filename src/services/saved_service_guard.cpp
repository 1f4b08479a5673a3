#include "services/saved_service_guard.h"

#include <algorithm>

#include "core/text.h"
#include "services/service_base_url.h"
#include "services/service_lists.h"
#include "storage/stored_settings.h"

namespace velmora {

Result<ApiServiceProfile> persisted_api_service_target_from_state(DatabaseState& databases, std::string_view category,
                                                                  std::string_view service_id,
                                                                  std::string_view base_url,
                                                                  std::optional<std::string_view> protocol) {
  auto local = VL_TRY(lock_local_database(databases));
  const AppSettings settings = VL_TRY(read_settings(*local));
  const std::string id = VL_TRY(normalize_service_id(service_id));
  const ServiceCategoryList* list = service_category_list(category);
  if (!list) return fail_message("不支持的 API 服务类型。");

  const auto& profiles = settings.*list->profiles;
  const auto saved = std::ranges::find(profiles, id, &ApiServiceProfile::id);
  if (saved == profiles.end()) return fail_message("指定的 API 服务不在已保存配置中。");

  const std::string saved_url = VL_TRY(validated_model_service_base_url(saved->baseUrl));
  const std::string given_url = VL_TRY(validated_model_service_base_url(base_url));
  if (saved_url != given_url) return fail_message("API 服务地址与已保存配置不一致，已拒绝发送密钥。");
  if (protocol && trim(*protocol) != saved->protocol) {
    return fail_message("API 服务协议与已保存配置不一致，已拒绝发送密钥。");
  }
  return *saved;
}

}  // namespace velmora
