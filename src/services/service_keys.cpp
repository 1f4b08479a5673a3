#include "services/service_keys.h"

#include "core/text.h"
#include "services/key_migration.h"
#include "services/model_resolution.h"
#include "services/service_profiles.h"

namespace velmora {
namespace {

// RFC 4648 section 5, without the "=" padding.
std::string base64_url(std::string_view bytes) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const unsigned group = static_cast<unsigned char>(bytes[at]) << 16 |
                           static_cast<unsigned char>(bytes[at + 1]) << 8 | static_cast<unsigned char>(bytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kDigits[(group >> shift) & 0x3F]);
  }
  const std::size_t rest = bytes.size() - at;
  if (rest > 0) {
    unsigned group = static_cast<unsigned char>(bytes[at]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    out.push_back(kDigits[(group >> 18) & 0x3F]);
    out.push_back(kDigits[(group >> 12) & 0x3F]);
    if (rest == 2) out.push_back(kDigits[(group >> 6) & 0x3F]);
  }
  return out;
}

std::string missing_key_message(std::string_view service_id) {
  return "API 服务“" + std::string(service_id) + "”尚未配置 API Key，请前往设置页面。";
}

}  // namespace

Result<std::string> service_secret_entry(std::string_view user_id, std::string_view service_id) {
  const std::string id = VL_TRY(normalize_service_id(service_id));
  return "vl-ai-service-v1-" + base64_url(user_id) + "-" + base64_url(id);
}

std::string legacy_account_key_entry(std::string_view user_id, std::string_view kind) {
  return "vl-ai-" + std::string(user_id) + "-" + std::string(kind);
}

std::string legacy_shared_key_entry(std::string_view kind) { return "vl-ai-" + std::string(kind); }

Result<std::optional<std::string>> read_non_empty_password(SecretStore& secrets, std::string_view account) {
  const auto stored = VL_TRY(secrets.get_secret(account));
  if (!stored) return std::optional<std::string>();
  if (!is_valid_utf8(*stored)) return fail(AppError::CredentialStore("the stored secret is not UTF-8 text"));
  const std::string_view key = trim(*stored);
  if (key.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(key));
}

Result<std::string> service_api_key_for_session(SecretStore& secrets, const PlatformSession& session,
                                                std::string_view service_id, std::string_view destination_base_url) {
  const std::string id = VL_TRY(normalize_service_id(service_id));
  if (is_managed_service_id(id)) return session.access_token;

  const std::string entry = VL_TRY(service_secret_entry(session.user.id, id));
  if (auto key = VL_TRY(read_non_empty_password(secrets, entry))) return std::move(*key);

  if (legacy_key_may_reach(destination_base_url)) {
    if (auto legacy = VL_TRY(legacy_unified_api_key_for_session(secrets, session.user.id))) {
      VL_TRY_STATUS(secrets.set_secret(entry, *legacy));
      return std::move(*legacy);
    }
  }
  return fail_message(missing_key_message(id));
}

}  // namespace velmora
