/*
 * Checks the finished sentences through `api_error` with a table of statuses and JSON bodies, then
 * calls `provider_error_detail` directly for what the table can't show: a fallback chosen by the
 * caller.
 */
#include "core/api_error.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// `sentence` is the whole expected message, prefix and detail together, so a change to any fixed
// text in `api_error` must be made here too.
struct ApiErrorCase {
  std::uint16_t status;
  const char* body;
  const char* sentence;
};

TEST(ApiError, SentenceByStatusThenTheProviderDetail) {
  const ApiErrorCase cases[] = {
      {401, R"({"error":{"message":"invalid key"}})", "401：API Key 无效或已失效。invalid key"},
      {402, R"({"message":"no money"})", "402：账户余额不足，请充值后再试。no money"},
      {503, R"({"message":"busy"})", "503：busy"},
      {502, "null", "502：生成服务暂时不可用。服务返回了未知错误"},
      {500, R"({"error":{"message":"down"}})", "500：生成服务暂时不可用。down"},
      // A non-text "/error/message" hides the top-level member.
      {422, R"({"error":{"message":7},"message":"x"})", "422：素材或提示词未通过内容审核。服务返回了未知错误"},
      {400, R"({"error":"plain"})", "400：服务返回了未知错误"},
      {429, R"({"error":{"message":""}})", "429：请求过于频繁，Velmora 将稍后重试。"},
      {404, R"({"message":{"text":"nested"}})", "404：服务返回了未知错误"},
      {403, R"(["message"])", "403：服务返回了未知错误"},
      {418, R"({"error":{"message":null},"message":"x"})", "418：服务返回了未知错误"},
  };
  for (const auto& c : cases) {
    // The bodies must be valid JSON, since the parse result is unwrapped without a check; "null"
    // is a valid one and stands for a reply with no detail.
    const AppError error = api_error(c.status, parse_json(c.body).value());
    EXPECT_EQ(error.kind(), AppError::Kind::Message) << c.body;
    EXPECT_EQ(error.message(), c.sentence) << c.status << " " << c.body;
  }
}

TEST(ApiError, DetailFallbackIsTheCallersOwn) {
  // An empty object has neither place for a message, so the caller's text comes back unchanged.
  EXPECT_EQ(provider_error_detail(Json::object(), "服务未返回详细错误信息"), "服务未返回详细错误信息");
  EXPECT_EQ(provider_error_detail(parse_json(R"({"message":"m"})").value(), "-"), "m");
}

}  // namespace
}  // namespace velmora
