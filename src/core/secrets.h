#pragma once

// The keychain of the program: small secrets (keys, tokens, the remembered login) addressed by the program's
// service name and an account name. Nothing here ever falls back to a plain file: when the system's store is
// unavailable, every operation fails with a CredentialStore error that carries the facility's own text.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

// The service every entry of this program is filed under.
inline constexpr std::string_view kKeychainService = "ai.velmora.desktop";

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Creates the entry or replaces its secret.
  virtual Status set_secret(std::string_view account, std::string_view secret) = 0;
  // A missing entry is not an error: it reads as absent.
  virtual Result<std::optional<std::string>> get_secret(std::string_view account) = 0;
  // A missing entry counts as deleted.
  virtual Status delete_secret(std::string_view account) = 0;
};

// The keychain of a desktop without a Secret Service: every call fails, so the state always holds a keychain and
// each command answers the same CredentialStore error instead of checking for one.
class UnavailableSecretStore final : public SecretStore {
 public:
  Status set_secret(std::string_view account, std::string_view secret) override;
  Result<std::optional<std::string>> get_secret(std::string_view account) override;
  Status delete_secret(std::string_view account) override;
};

// Which operation an injected failure hits.
enum class SecretOperation { Set, Get, Delete };

// An in-memory store for tests. A failure can be armed per operation to play a locked or absent keychain.
class MemorySecretStore final : public SecretStore {
 public:
  Status set_secret(std::string_view account, std::string_view secret) override;
  Result<std::optional<std::string>> get_secret(std::string_view account) override;
  Status delete_secret(std::string_view account) override;

  // Every later call of `operation` fails with CredentialStore(`message`) until `clear_failures` is called.
  void inject_failure(SecretOperation operation, std::string message);
  void clear_failures();

  // What the store holds, for assertions.
  std::map<std::string, std::string, std::less<>> entries() const;

 private:
  std::optional<AppError> armed_failure(SecretOperation operation) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::map<SecretOperation, std::string> failures_;
};

}  // namespace velmora
