#pragma once

// The keychain of the program: small secrets (keys, tokens, the remembered login) addressed by the program's
// service name and an account name. Nothing here ever falls back to a plain file: when the system's store is
// unavailable, every operation fails with a CredentialStore error that carries the facility's own text.

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

// The service every entry of this program is filed under.
inline constexpr std::string_view kKeychainService = "ai.velmora.desktop";

// Entries read together: each account asked for that has an entry, with its secret.
using SecretsByAccount = std::map<std::string, std::string, std::less<>>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Creates the entry or replaces its secret.
  virtual Status set_secret(std::string_view account, std::string_view secret) = 0;
  // A missing entry is not an error: it reads as absent.
  virtual Result<std::optional<std::string>> get_secret(std::string_view account) = 0;
  // A missing entry counts as deleted.
  virtual Status delete_secret(std::string_view account) = 0;
  // The entries of several accounts, each read as `get_secret` reads it; a missing one is left out. A store that
  // can fetch them in one exchange does so; this one asks for each in turn.
  virtual Result<SecretsByAccount> get_secrets(std::span<const std::string> accounts);
};

// A store whose entries for the given accounts were read in one batch up front: reads of those accounts answer
// from the batch, any other read goes to the store, and every write goes to the store and keeps the batch in
// line with it. For a run of lookups that would otherwise cross to the keychain once each.
class PrefetchedSecrets final : public SecretStore {
 public:
  static Result<PrefetchedSecrets> read(SecretStore& store, std::span<const std::string> accounts);

  Status set_secret(std::string_view account, std::string_view secret) override;
  Result<std::optional<std::string>> get_secret(std::string_view account) override;
  Status delete_secret(std::string_view account) override;

 private:
  PrefetchedSecrets(SecretStore& store, std::map<std::string, std::optional<std::string>, std::less<>> known)
      : store_(&store), known_(std::move(known)) {}

  SecretStore* store_;
  std::map<std::string, std::optional<std::string>, std::less<>> known_;  // absent: read, and found missing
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
