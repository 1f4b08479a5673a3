/*
 * Turns the payload of an AppError into text in three forms: the full sentence with its category,
 * the bare cause, and a JSON string for IPC. Equality and the IPC form both build on
 * `app_error_text`, so a change to its wording reaches them as well.
 */
#include "core/error.h"

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

// Merges several lambdas into one visitor, from which std::visit picks by payload type. A payload
// type without a matching lambda fails to compile, so a new kind of error can't be forgotten
// below.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// Goes by position: the plain sentence must stay the variant's first alternative. Other kinds give
// an empty view. The view points into this error and must not outlive it.
std::string_view AppError::message() const {
  if (const auto* sentence = std::get_if<0>(&payload_)) return *sentence;
  return {};
}

// The text alone isn't enough: a plain sentence "网络请求失败：x" reads the same as a NetworkFailure with
// message "x", and only the kind tells them apart.
bool operator==(const AppError& a, const AppError& b) {
  return a.kind() == b.kind() && app_error_text(a) == app_error_text(b);
}

std::string app_error_text(const AppError& error) {
  return std::visit(
      Overloaded{
          [](const std::string& sentence) { return sentence; },
          [](const DatabaseFailure& f) { return "数据库错误：" + f.message; },
          [](const NetworkFailure& f) { return "网络请求失败：" + f.message; },
          [](const FileFailure& f) { return "文件操作失败：" + f.message; },
          [](const DataFormatFailure& f) { return "数据格式错误：" + f.message; },
          [](const CredentialStoreFailure& f) { return "系统凭据错误：" + f.message; },
          [](const WalletRateLimit& w) {
            return "钱包接口请求过于频繁，请在 " + std::to_string(w.retry_after_seconds) + " 秒后再试（HTTP 429）。";
          },
      },
      error.payload());
}

// Leaves out the category prefix: a DatabaseFailure with message "locked" gives "locked", not
// "数据库错误：locked". A WalletRateLimit is read for its seconds, not a message, so its full sentence
// is used.
std::string app_error_cause(const AppError& error) {
  return std::visit(Overloaded{
                        [](const std::string& sentence) { return sentence; },
                        [](const DatabaseFailure& f) { return f.message; },
                        [](const NetworkFailure& f) { return f.message; },
                        [](const FileFailure& f) { return f.message; },
                        [](const DataFormatFailure& f) { return f.message; },
                        [](const CredentialStoreFailure& f) { return f.message; },
                        [&](const WalletRateLimit&) { return app_error_text(error); },
                    },
                    error.payload());
}

std::string app_error_to_ipc_error(const AppError& error) {
  // Replace rather than throw: a facility message may carry bytes that are not UTF-8 (a file name, say).
  return nlohmann::json(app_error_text(error)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmora
