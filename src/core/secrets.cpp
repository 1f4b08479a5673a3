#include "core/secrets.h"

namespace velmora {

namespace {

AppError keychain_unavailable() { return AppError::CredentialStore("the keychain is not available"); }

}  // namespace

Status UnavailableSecretStore::set_secret(std::string_view, std::string_view) { return fail(keychain_unavailable()); }

Result<std::optional<std::string>> UnavailableSecretStore::get_secret(std::string_view) {
  return fail(keychain_unavailable());
}

Status UnavailableSecretStore::delete_secret(std::string_view) { return fail(keychain_unavailable()); }

std::optional<AppError> MemorySecretStore::armed_failure(SecretOperation operation) const {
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
