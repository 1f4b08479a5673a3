/*
 * Implements the shared batch read, a view that caches one batch, a store that fails each call,
 * and an in-memory store. `PrefetchedSecrets::read` fills its map through the store's
 * `get_secrets`; after that, writes reach the store first and the map only once they succeed. The
 * in-memory store checks for an armed failure under its mutex before it touches any entry.
 */
#include "core/secrets.h"

namespace velmora {

namespace {

AppError keychain_unavailable() { return AppError::CredentialStore("the keychain is not available"); }

}  // namespace

Result<SecretsByAccount> SecretStore::get_secrets(std::span<const std::string> accounts) {
  SecretsByAccount found;
  for (const auto& account : accounts) {
    // The first failed read ends the whole call with its error, and the secrets found so far are
    // dropped.
    if (auto secret = VL_TRY(get_secret(account))) found.insert_or_assign(account, std::move(*secret));
  }
  return found;
}

Result<PrefetchedSecrets> PrefetchedSecrets::read(SecretStore& store, std::span<const std::string> accounts) {
  auto found = VL_TRY(store.get_secrets(accounts));
  std::map<std::string, std::optional<std::string>, std::less<>> known;
  // Each requested account starts as absent and is then overwritten if found, so a missing entry
  // is also answered from the batch. Asking for "a" and "b" when only "a" exists leaves "b" mapped
  // to nullopt.
  for (const auto& account : accounts) known.emplace(account, std::nullopt);
  for (auto& [account, secret] : found) known.insert_or_assign(account, std::move(secret));
  return PrefetchedSecrets(store, std::move(known));
}

Status PrefetchedSecrets::set_secret(std::string_view account, std::string_view secret) {
  VL_TRY_STATUS(store_->set_secret(account, secret));
  // An account outside the batch is not added; its reads keep going to the store.
  if (const auto it = known_.find(account); it != known_.end()) it->second = std::string(secret);
  return {};
}

Result<std::optional<std::string>> PrefetchedSecrets::get_secret(std::string_view account) {
  if (const auto it = known_.find(account); it != known_.end()) return it->second;
  return store_->get_secret(account);
}

Status PrefetchedSecrets::delete_secret(std::string_view account) {
  VL_TRY_STATUS(store_->delete_secret(account));
  // The key stays with an empty value, so the next read answers "absent" from the batch instead of
  // asking the store again.
  if (const auto it = known_.find(account); it != known_.end()) it->second.reset();
  return {};
}

Status UnavailableSecretStore::set_secret(std::string_view, std::string_view) { return fail(keychain_unavailable()); }

Result<std::optional<std::string>> UnavailableSecretStore::get_secret(std::string_view) {
  return fail(keychain_unavailable());
}

Status UnavailableSecretStore::delete_secret(std::string_view) { return fail(keychain_unavailable()); }

std::optional<AppError> MemorySecretStore::armed_failure(SecretOperation operation) const {
  // Reads `failures_` without locking, so the caller must already hold `mutex_`; locking it here
  // again would deadlock.
  const auto it = failures_.find(operation);
  if (it == failures_.end()) return std::nullopt;
  return AppError::CredentialStore(it->second);
}

Status MemorySecretStore::set_secret(std::string_view account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (auto failure = armed_failure(SecretOperation::Set)) return fail(std::move(*failure));
  entries_.insert_or_assign(std::string(account), std::string(secret));
  return {};
}

Result<std::optional<std::string>> MemorySecretStore::get_secret(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto failure = armed_failure(SecretOperation::Get)) return fail(std::move(*failure));
  const auto it = entries_.find(account);
  // The outer result is a success and the inner optional is empty, which keeps "no entry" distinct
  // from a failed read.
  if (it == entries_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Status MemorySecretStore::delete_secret(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto failure = armed_failure(SecretOperation::Delete)) return fail(std::move(*failure));
  if (const auto it = entries_.find(account); it != entries_.end()) entries_.erase(it);
  return {};
}

void MemorySecretStore::inject_failure(SecretOperation operation, std::string message) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, std::move(message));
}

void MemorySecretStore::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

std::map<std::string, std::string, std::less<>> MemorySecretStore::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace velmora
