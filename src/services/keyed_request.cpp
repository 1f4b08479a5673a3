/*
 * Decides whether a stored key may accompany a model request, and builds the request that carries
 * it. Addresses are first brought to one normal form, so that later checks can compare them as
 * plain strings. The saved-service guard then matches the caller's id, URL and protocol against
 * the stored settings, and the key step ties managed services to the origin of the signed-in
 * platform. saved_service_with_key runs these in order and stops at the first failure, so a
 * refused target never leads to a key lookup.
 */
#include "services/keyed_request.h"

#include <algorithm>
#include <optional>

#include "core/text.h"
#include "core/url.h"
#include "services/endpoints.h"
#include "services/model_resolution.h"
#include "services/platform_base_url.h"
#include "services/platform_session.h"
#include "services/service_keys.h"
#include "services/service_lists.h"
#include "storage/stored_settings.h"

namespace velmora {

// ---- 1. the address form ----

namespace {

constexpr std::string_view kNotAUrl = "模型服务地址不是有效 URL。";
constexpr std::string_view kNotHttp = "模型服务地址仅支持有效的 HTTP 或 HTTPS URL。";
constexpr std::string_view kExtraParts = "模型服务地址不能包含账号、密码、查询参数或片段。";

// The scheme in front of the first ":", when the text starts with one at all.
std::optional<std::string> leading_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return to_ascii_lowercase(text.substr(0, colon));
}

bool is_default_port(std::string_view scheme, std::string_view port) {
  return (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
}

}  // namespace

Result<std::string> validated_model_service_base_url(std::string_view base_url) {
  const std::string text(trim(base_url));
  const auto scheme = leading_scheme(text);
  if (!scheme) return fail_message(std::string(kNotAUrl));
  if (*scheme != "http" && *scheme != "https") return fail_message(std::string(kNotHttp));

  const auto url = parse_url(text);
  if (!url) return fail_message(std::string(kNotAUrl));
  if (url->host.empty()) return fail_message(std::string(kNotHttp));
  // A "?" or "#" anywhere starts a query or a fragment, even an empty one, which the parsed parts cannot show.
  if (url->has_credentials || text.find_first_of("?#") != std::string::npos) {
    return fail_message(std::string(kExtraParts));
  }

  std::string normal = *scheme + "://" + url->host;
  if (!url->port.empty() && !is_default_port(*scheme, url->port)) normal += ":" + url->port;
  normal += url->path;
  while (normal.ends_with('/')) normal.pop_back();
  return normal;
}

// ---- 2. the saved-service guard ----

Result<ApiServiceProfile> persisted_api_service_target_from_state(DatabaseState& databases, std::string_view category,
                                                                  std::string_view service_id,
                                                                  std::string_view base_url,
                                                                  std::optional<std::string_view> protocol) {
  auto local = VL_TRY(lock_local_database(databases));
  const AppSettings settings = VL_TRY(read_settings(*local));
  const std::string id = VL_TRY(normalize_service_id(service_id));
  const ServiceCategoryList* list = service_category_list(category);
  if (!list) return fail_message("不支持的 API 服务类型。");

  // The list entry holds a pointer to member, which selects the one profile vector of this
  // category; an id saved only under another category is therefore not found.
  const auto& profiles = settings.*list->profiles;
  const auto saved = std::ranges::find(profiles, id, &ApiServiceProfile::id);
  if (saved == profiles.end()) return fail_message("指定的 API 服务不在已保存配置中。");

  const std::string saved_url = VL_TRY(validated_model_service_base_url(saved->baseUrl));
  const std::string given_url = VL_TRY(validated_model_service_base_url(base_url));
  if (saved_url != given_url) return fail_message("API 服务地址与已保存配置不一致，已拒绝发送密钥。");
  // Without a protocol from the caller this check is skipped. The caller's text is trimmed, the
  // saved one is compared as stored.
  if (protocol && trim(*protocol) != saved->protocol) {
    return fail_message("API 服务协议与已保存配置不一致，已拒绝发送密钥。");
  }
  // Returned as a copy, because the settings it points into end with this function.
  return *saved;
}

// ---- 3. the key for a request ----

namespace {

// "scheme://host[:port]" of an address in its validated form.
std::string_view origin_of(std::string_view validated_url) {
  const auto authority = validated_url.find("://");
  const auto path = validated_url.find('/', authority == std::string_view::npos ? 0 : authority + 3);
  return validated_url.substr(0, path);
}

}  // namespace

Result<std::string> request_key_for_service(SecretStore& secrets, const PlatformSession& session,
                                            std::string_view service_id, std::string_view destination_base_url) {
  const std::string destination = VL_TRY(validated_model_service_base_url(destination_base_url));
  const std::string id = VL_TRY(normalize_service_id(service_id));
  if (is_managed_service_id(id)) {
    // The access token opens the user's platform account; no other host may ever see it.
    const auto platform = validated_model_service_base_url(managed_platform_base_url(session));
    // Only scheme, host and port must agree; the paths may differ. A platform address that does
    // not validate is refused like a mismatch.
    if (!platform || origin_of(*platform) != origin_of(destination)) {
      return fail_message("默认渠道地址与当前登录的平台不一致，已拒绝发送登录凭据。");
    }
  }
  return service_api_key_for_session(secrets, session, id, destination_base_url);
}

// ---- 4. guards and key together ----

Result<KeyedService> saved_service_with_key(const ModelServiceAccess& access, std::string_view category,
                                            std::string_view service_id, std::string_view base_url,
                                            std::optional<std::string_view> protocol,
                                            std::string_view expected_account_id) {
  ApiServiceProfile profile =
      VL_TRY(persisted_api_service_target_from_state(access.databases, category, service_id, base_url, protocol));
  const PlatformSession session =
      VL_TRY(active_platform_session_for_expected_account(access.data_dir, access.secrets, expected_account_id));
  // The key is requested for the saved id and address, not for the caller's spelling of them.
  std::string key = VL_TRY(request_key_for_service(access.secrets, session, profile.id, profile.baseUrl));
  return KeyedService{std::move(profile), std::move(key)};
}

// ---- 5. the request that carries the key ----

HttpRequest provider_json_request(HttpMethod method, std::string url, std::string_view protocol, std::string_view key) {
  HttpRequest request;
  request.method = method;
  // The headers depend on the URL, so they are built before it is moved into the request.
  request.headers = provider_auth_headers(url, protocol, key);
  request.url = std::move(url);
  request.credentials = Credentials::Carried;
  return request;
}

}  // namespace velmora
