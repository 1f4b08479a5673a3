#pragma once

// The system keychain on Linux: the Secret Service over D-Bus (GNOME Keyring, KWallet and others), through
// libsecret. Entries carry two attributes, `service` and `account`, so each one is found by exactly the pair
// that names it.

#include <string>
#include <string_view>

#include "core/secrets.h"

namespace velmora {

class LibsecretStore final : public SecretStore {
 public:
  // `service` is the program's own name everywhere but in tests, which may keep their entries apart.
  explicit LibsecretStore(std::string service = std::string(kKeychainService));

  Status set_secret(std::string_view account, std::string_view secret) override;
  Result<std::optional<std::string>> get_secret(std::string_view account) override;
  Status delete_secret(std::string_view account) override;
  Result<SecretsByAccount> get_secrets(std::span<const std::string> accounts) override;

 private:
  std::string service_;
};

}  // namespace velmora
