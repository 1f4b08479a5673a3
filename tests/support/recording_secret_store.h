#pragma once

// A keychain for tests that remembers every call in order, so a test can show that no key was written or deleted
// before a command's checks had passed. Failures are armed on the in-memory store inside.

#include <mutex>
#include <string>
#include <vector>

#include "core/secrets.h"

namespace velmora::testing {

class RecordingSecretStore final : public SecretStore {
 public:
  struct Call {
    SecretOperation operation;
    std::string account;
  };

  Status set_secret(std::string_view account, std::string_view secret) override {
    record(SecretOperation::Set, account);
    return store_.set_secret(account, secret);
  }
  Result<std::optional<std::string>> get_secret(std::string_view account) override {
    record(SecretOperation::Get, account);
    return store_.get_secret(account);
  }
  Status delete_secret(std::string_view account) override {
    record(SecretOperation::Delete, account);
    return store_.delete_secret(account);
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Writes and deletions only: what a refused command must not have done.
  std::vector<Call> changes() const {
    std::vector<Call> out;
    for (auto& call : calls()) {
      if (call.operation != SecretOperation::Get) out.push_back(call);
    }
    return out;
  }
  void forget_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  // Plants or inspects entries without recording.
  MemorySecretStore& store() { return store_; }

 private:
  void record(SecretOperation operation, std::string_view account) {
    std::lock_guard lock(mutex_);
    calls_.push_back({operation, std::string(account)});
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  MemorySecretStore store_;
};

}  // namespace velmora::testing
