#include "services/remembered_login.h"

#include "core/text.h"

namespace velmora {
namespace {

bool is_usable(const RememberedPlatformLogin& login) { return !trim(login.username).empty() && !login.password.empty(); }

}  // namespace

Status save_remembered_platform_login(SecretStore& secrets, std::optional<RememberedPlatformLogin> credential) {
  if (!credential) return secrets.delete_secret(kRememberedLoginAccount);
  if (!is_usable(*credential)) return fail_message("用户名和密码不能为空。");
  credential->username = std::string(trim(credential->username));
  return secrets.set_secret(kRememberedLoginAccount, write_record(*credential));
}

Result<std::optional<RememberedPlatformLogin>> load_remembered_platform_login(SecretStore& secrets) {
  const auto entry = VL_TRY(secrets.get_secret(kRememberedLoginAccount));
  if (!entry) return std::optional<RememberedPlatformLogin>{};
  auto login = parse_record<RememberedPlatformLogin>(*entry);
  if (login && is_usable(*login)) return std::optional<RememberedPlatformLogin>{std::move(*login)};
  // A failed clean-up changes nothing for the caller: the entry is of no use either way.
  (void)secrets.delete_secret(kRememberedLoginAccount);
  return std::optional<RememberedPlatformLogin>{};
}

}  // namespace velmora
