/*
 * Pins the exact wording a user sees for each error kind, and the JSON string a failed command is
 * rejected with. The wording is checked from a table; the JSON form is checked on quotes, on a
 * number and on bytes that are not text.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(AppErrorText, EachKindHasItsTemplate) {
  const std::vector<std::pair<AppError, std::string>> cases = {
      {AppError::Message("请先登录。"), "请先登录。"},
      {AppError::Database(5, "database is locked"), "数据库错误：database is locked"},
      {AppError::Network("timed out"), "网络请求失败：timed out"},
      {AppError::File("No such file or directory"), "文件操作失败：No such file or directory"},
      {AppError::DataFormat("expected value"), "数据格式错误：expected value"},
      {AppError::CredentialStore("locked"), "系统凭据错误：locked"},
      {AppError::WalletRateLimited(45), "钱包接口请求过于频繁，请在 45 秒后再试（HTTP 429）。"},
      {AppError::File(""), "文件操作失败："},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(app_error_text(error), text);
}

TEST(AppErrorText, IpcErrorIsAlwaysABareJsonString) {
  EXPECT_EQ(app_error_to_ipc_error(AppError::Message("a \"b\"")), R"("a \"b\"")");
  EXPECT_EQ(app_error_to_ipc_error(AppError::WalletRateLimited(3)), "\"钱包接口请求过于频繁，请在 3 秒后再试（HTTP 429）。\"");
  // The byte 0xFF never occurs in UTF-8, so it comes out as U+FFFD (EF BF BD) and the JSON string
  // stays valid.
  EXPECT_EQ(app_error_to_ipc_error(AppError::File("bad \xFF name")), "\"文件操作失败：bad \xEF\xBF\xBD name\"");
}

}  // namespace
}  // namespace velmora
