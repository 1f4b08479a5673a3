#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/expected.h"

namespace velmora {

// The failures of the facilities we pass on unchanged. Each keeps the facility's own message, which is what
// the user sees after the fixed prefix.
struct DatabaseFailure {
  int code = 0;  // SQLite extended result code
  std::string message;
};
struct NetworkFailure {
  std::string message;
};
struct FileFailure {
  std::string message;
};
struct DataFormatFailure {
  std::string message;
};
struct CredentialStoreFailure {
  std::string message;
};
struct WalletRateLimit {
  std::uint64_t retry_after_seconds = 0;
};

// The one error of every command. The variant order is part of the interface: index 0 is a ready sentence,
// indexes 1 to 5 wrap facility errors, index 6 carries the wallet back-off.
class AppError {
 public:
  using Payload = std::variant<std::string, DatabaseFailure, NetworkFailure, FileFailure, DataFormatFailure,
                               CredentialStoreFailure, WalletRateLimit>;

  enum class Kind { Message, Database, Network, File, DataFormat, CredentialStore, WalletRateLimited };

  static AppError Message(std::string sentence) { return AppError(Payload(std::in_place_index<0>, std::move(sentence))); }
  static AppError Database(int code, std::string message) { return AppError(DatabaseFailure{code, std::move(message)}); }
  static AppError Network(std::string message) { return AppError(NetworkFailure{std::move(message)}); }
  static AppError File(std::string message) { return AppError(FileFailure{std::move(message)}); }
  static AppError DataFormat(std::string message) { return AppError(DataFormatFailure{std::move(message)}); }
  static AppError CredentialStore(std::string message) { return AppError(CredentialStoreFailure{std::move(message)}); }
  static AppError WalletRateLimited(std::uint64_t seconds) { return AppError(WalletRateLimit{seconds}); }

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  const Payload& payload() const { return payload_; }

  // The sentence of a Message error; empty for the other kinds.
  std::string_view message() const;

  friend bool operator==(const AppError& a, const AppError& b);

 private:
  explicit AppError(Payload payload) : payload_(std::move(payload)) {}
  Payload payload_;
};

// A command's value or its error: the one value-or-error shape (Expected) with the program's error. Dropping one
// is a compile error: an ignored failure is a failure reported as success. Anything built as a plain
// std::expected (a library's monadic helpers, say) converts in.
template <typename T>
using Result = Expected<T, AppError>;
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError error) { return std::unexpected<AppError>(std::move(error)); }
inline std::unexpected<AppError> fail_message(std::string sentence) { return fail(AppError::Message(std::move(sentence))); }

// The user text of an error: one fixed template per kind around its payload.
std::string app_error_text(const AppError& error);

// The facility's own description without the fixed prefix of its kind, for a message that names the cause in
// its own words; a sentence is itself.
std::string app_error_cause(const AppError& error);

// The value a failed command call is rejected with: the user text as a JSON string, nothing else.
std::string app_error_to_ipc_error(const AppError& error);

}  // namespace velmora

// Propagates the error of an expression of type Result<T>, otherwise yields its value.
#define VL_TRY(expr)                                      \
  ({                                                      \
    auto&& vl_try_result_ = (expr);                       \
    if (!vl_try_result_) return ::velmora::fail(std::move(vl_try_result_).error()); \
    std::move(vl_try_result_).value();                    \
  })

#define VL_TRY_STATUS(expr)                                \
  do {                                                     \
    auto&& vl_try_status_ = (expr);                        \
    if (!vl_try_status_) return ::velmora::fail(std::move(vl_try_status_).error()); \
  } while (0)
